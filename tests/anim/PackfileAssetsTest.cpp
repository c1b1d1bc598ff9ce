#include "support/AssetTestSupport.h"

#include "anim/AnimAsset.h"
#include "core/ReadStream.h"
#include "engine/database/AssetPackfileCache.h"
#include "engine/services/ServiceTable.h"
#include "physics/PhysicsAsset.h"
#include "platform/os/Packfile.h"
#include "support/PackfileWriter.h"

#include <map>

namespace {

using namespace asset_bytes;

std::vector<uint8_t> AnimationPack(const std::string& name)
{
    PackfileWriter pack(platform::PackfileKindAnimation);
    pack.AddChunk(platform::MakePackfileTag('A', 'N', 'I', 'M'), name);
    return pack.Write();
}

// Records what the animation code is asked to do.
class RecordingAnimation : public AnimAssetServices {
public:
    void CreateAnimatedSkeleton(AnimBinding& binding, platform::PackfileResource& resource) override
    {
        // Remembers the resource by binding address, so the destroy call can check that the
        // binding still points at the resource it was created with.
        m_resources[&binding] = &resource;
        m_calls.push_back("Create");
    }
    void DestroyAnimatedSkeleton(AnimBinding& binding) override
    {
        m_calls.push_back(m_resources[&binding] == binding.m_resource ? "Destroy" : "Destroy wrong binding");
    }
    bool ReadTracks(int32_t channelCount, AnimTrackSet& set, ReadStream& stream, uint32_t size) override
    {
        // Consumes exactly the given size from the stream and logs it as text, so three bytes
        // "trk" with one channel give "Read 1 trk".
        std::string bytes(size, '\0');
        stream.Read(bytes.data(), size);
        m_calls.push_back("Read " + std::to_string(channelCount) + " " + bytes);
        // One null channel makes the set non-empty, which lets the later free call report "Free 1"
        // and shows that the same set came back.
        set.m_channels.Add(nullptr);
        return true;
    }
    void FreeTracks(AnimTrackSet& set) override
    {
        m_calls.push_back("Free " + std::to_string(set.m_channels.GetSize()));
    }

    std::vector<std::string> m_calls;
    std::map<const AnimBinding*, const platform::PackfileResource*> m_resources;
};

class PackfileAssetsTest : public AssetTypesTest {
protected:
    void SetUp() override
    {
        AssetTypesTest::SetUp();
        // A baseline rather than zero, since loaders may already be alive before the test starts.
        m_loaders = platform::PackfileLoader::GetLiveCount();
        m_previous = InstallService(&ServiceTable::m_animAssets, &m_animation);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the service table must stop pointing at it
        // before the fixture is destroyed.
        InstallService(&ServiceTable::m_animAssets, m_previous);
        EXPECT_EQ(platform::PackfileLoader::GetLiveCount(), m_loaders);
        EXPECT_EQ(platform::PackfileResource::GetLiveCount(), 0);
        AssetTypesTest::TearDown();
    }

    RecordingAnimation m_animation;
    AnimAssetServices* m_previous = nullptr;
    int32_t m_loaders = 0;
};

TEST_F(PackfileAssetsTest, AnimAssetsShareAPackfileByKeyUntilTheLastUnload)
{
    std::vector<uint8_t> first = Anim(0, 5, AnimationPack("walk"));
    std::vector<uint8_t> second = Anim(0, 5, AnimationPack("ignored: the key is loaded"));
    // A track set with the same key must not touch the packfile's count.
    std::vector<uint8_t> tracks = Anim(1, 5, {'t', 'r', 'k'});
    Load(TypeAnim, first);
    Load(TypeAnim, second);
    Load(TypeAnim, tracks);

    const AssetPackfileCache::Entry* entry = AssetPackfileCache::Animation().Find(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_referenceCount, 2);
    ASSERT_NE(AnimAsset::GetBinding(first.data()), nullptr);
    EXPECT_EQ(AnimAsset::GetBinding(first.data())->m_resource, AnimAsset::GetBinding(second.data())->m_resource);
    // Two assets with key 5 add a single loader; the track set adds none.
    EXPECT_EQ(platform::PackfileLoader::GetLiveCount(), m_loaders + 1);
    ASSERT_NE(AnimAsset::GetTrackSet(tracks.data()), nullptr);
    EXPECT_EQ(AnimAsset::GetTrackSet(tracks.data())->m_channels.GetSize(), 1);

    Unload(TypeAnim, tracks);
    Unload(TypeAnim, first);
    ASSERT_NE(AssetPackfileCache::Animation().Find(5), nullptr) << "the second asset still uses it";
    EXPECT_EQ(AssetPackfileCache::Animation().Find(5)->m_referenceCount, 1);
    Unload(TypeAnim, second);
    EXPECT_EQ(AssetPackfileCache::Animation().Find(5), nullptr);
    // Sharing stops at the packfile: each of the two skeleton assets has its own binding, hence
    // two creates and two destroys for one cache entry.
    EXPECT_EQ(m_animation.m_calls,
              (std::vector<std::string>{"Create", "Create", "Read 1 trk", "Free 1", "Destroy", "Destroy"}));
}

TEST_F(PackfileAssetsTest, PhysicsAssetsShareByKeyInTheirOwnCache)
{
    // The anim asset uses the same key 9 as the physics ones, so a cache common to both types
    // would hand out one resource and count three users.
    std::vector<uint8_t> anim = Anim(0, 9, AnimationPack("walk"));
    std::vector<uint8_t> a = Physics(9, AnimationPack("crate"));
    std::vector<uint8_t> b = Physics(9, AnimationPack("crate"));
    Load(TypeAnim, anim);
    Load(TypePhysics, a);
    Load(TypePhysics, b);
    EXPECT_EQ(PhysicsAsset::GetResource(a.data()), PhysicsAsset::GetResource(b.data()));
    EXPECT_NE(PhysicsAsset::GetResource(a.data()), AnimAsset::GetBinding(anim.data())->m_resource);
    EXPECT_EQ(AssetPackfileCache::Physics().Find(9)->m_referenceCount, 2);
    Unload(TypePhysics, a);
    EXPECT_EQ(AssetPackfileCache::Physics().Find(9)->m_referenceCount, 1);
    Unload(TypePhysics, b);
    EXPECT_EQ(AssetPackfileCache::Physics().Find(9), nullptr);
    // Dropping the last physics user leaves the animation entry for the same key in place.
    EXPECT_NE(AssetPackfileCache::Animation().Find(9), nullptr);
    Unload(TypeAnim, anim);
}

TEST_F(PackfileAssetsTest, DamagedPackfileAssetsStayEmptyAndCountNothing)
{
    // Holds key 3 at one reference throughout, while the failing assets with a readable key use 4
    // so that they can't be satisfied from the cache.
    std::vector<uint8_t> good = Physics(3, AnimationPack("crate"));
    Load(TypePhysics, good);
    std::vector<uint8_t> notAPackfile = Physics(3, {1, 2, 3, 4});
    std::vector<uint8_t> otherKeyNotAPackfile = Physics(4, {1, 2, 3, 4});
    std::vector<uint8_t> sizePastEnd = Physics(4, AnimationPack("crate"));
    sizePastEnd[0] = 0xFF;
    std::vector<uint8_t> shortHeader = {1, 0, 0};
    std::vector<uint8_t> animSizePastEnd = Anim(0, 4, AnimationPack("walk"));
    // The anim asset's size is damaged at byte 12, where the physics asset's was damaged at byte
    // 0.
    animSizePastEnd[12] = 0xFF;
    for (std::vector<uint8_t>* bytes : {&otherKeyNotAPackfile, &sizePastEnd, &shortHeader}) {
        Load(TypePhysics, *bytes);
        EXPECT_EQ(PhysicsAsset::GetResource(bytes->data()), nullptr);
        // Unloading an asset whose load failed must also work, without releasing a reference it
        // never took.
        Unload(TypePhysics, *bytes);
    }
    Load(TypeAnim, animSizePastEnd);
    EXPECT_EQ(AnimAsset::GetBinding(animSizePastEnd.data()), nullptr);
    Unload(TypeAnim, animSizePastEnd);
    // A failed load must leave no entry behind, not even one with a count of zero.
    EXPECT_EQ(AssetPackfileCache::Physics().Find(4), nullptr);
    EXPECT_EQ(AssetPackfileCache::Animation().Find(4), nullptr);

    // A key already loaded shares the packfile whatever the later asset's bytes are.
    Load(TypePhysics, notAPackfile);
    // The four junk bytes are not a packfile, yet the load takes the count from 1 to 2 because key
    // 3 is found first.
    EXPECT_EQ(AssetPackfileCache::Physics().Find(3)->m_referenceCount, 2);
    Unload(TypePhysics, notAPackfile);
    EXPECT_EQ(AssetPackfileCache::Physics().Find(3)->m_referenceCount, 1);
    Unload(TypePhysics, good);
}

} // namespace
