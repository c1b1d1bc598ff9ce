/*
 * Checks how animation channels are read from bytes, sampled over time and played back through a
 * camera track player. Most tests build channels with a writer, turn them into bytes and read them
 * back through one holder type, so reader and sampler are tested together. The player tests then
 * lay out one value block per track set, where playback writes changes and direct sampling writes
 * absolute values into the same slots. The last test takes the same bytes through the asset load
 * and unload path, where a track set is found by the address of its asset's bytes.
 */
#include "support/AssetTestSupport.h"

#include "anim/AnimAsset.h"
#include "anim/AnimTrackSet.h"
#include "anim/CameraTrack.h"
#include "anim/CameraTrackPlayer.h"
#include "core/MemoryReadStream.h"
#include "support/AnimChannelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A track set read from the writer's bytes; refused sets are empty.
class Tracks {
public:
    // Passes the writer's own count and bytes on with no stated size, so the set is read exactly
    // as written.
    explicit Tracks(const AnimChannelWriter& writer) : Tracks(writer.GetCount(), writer.Write()) { }
    // A negative statedSize means "use the real byte count". Any other value is handed to the
    // reader as given, while the stream still ends at the real data, so a test can make the two
    // disagree in either direction.
    Tracks(int32_t count, std::vector<uint8_t> bytes, int64_t statedSize = -1) : m_bytes(std::move(bytes))
    {
        // The channel array is initialised before Read, which fills it.
        AnimAssetArray::Init(m_set.m_channels);
        const uint32_t size = statedSize >= 0 ? static_cast<uint32_t>(statedSize) : uint32_t(m_bytes.size());
        MemoryReadStream stream(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        m_read = AnimTrackSet::Read(count, m_set, stream, size);
    }
    // Runs for refused sets too, so Free has to accept a set with no block and no channels. The
    // channel array's own storage is released separately, after the set's.
    ~Tracks()
    {
        AnimTrackSet::Free(m_set);
        m_set.m_channels.Free();
    }

    bool m_read = false;
    std::vector<uint8_t> m_bytes;
    AnimTrackSet m_set;
};

AnimChannelWriter Ramp()
{
    AnimChannelWriter writer;
    writer.AddFloat("ramp", {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 20.0f}});
    return writer;
}

TEST(AnimChannelTest, FloatKeysInterpolateAndExtrapolateAlongTheLastSegment)
{
    Tracks tracks(Ramp());
    ASSERT_TRUE(tracks.m_read);
    ASSERT_EQ(tracks.m_set.m_channels.GetSize(), 1);
    const AnimChannel* ramp = tracks.m_set.m_channels[0];
    EXPECT_STREQ(ramp->m_name, "ramp");
    // Past the last key the final segment is continued: at 2.5 it gives 20 + 0.5 * 10 = 25. Before
    // the first key the value is held, so -1 gives 0 and not -10.
    const float cases[][2] = {{0.5f, 5.0f}, {2.5f, 25.0f}, {-1.0f, 0.0f}, {1.0f, 10.0f}, {1.75f, 17.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AnimChannel::SampleFloat(ramp, c[0]), c[1]) << "time " << c[0];
}

TEST(AnimChannelTest, VectorsAndTransformsInterpolate)
{
    AnimChannelWriter writer;
    // Time 0.5 is a quarter of the way, so x is 0.5, z is 1.5 and w falls from 1 to 0.75.
    writer.AddVector("colour", {{0.0f, {0, 0, 0, 1}}, {2.0f, {2, 4, 6, 0}}});
    // With one key there is no segment to interpolate, so the same value must come back before, on
    // and after time 3.
    writer.AddVector("single", {{3.0f, {7, 8, 9, 1}}}, 2);
    // sin and cos of 45 degrees: (0, s, 0, s) is a quarter turn about y.
    const float s = std::sqrt(0.5f);
    writer.AddTransform("Transform", {{0.0f, {{0, 0, 0, 1}, {0, 0, 0, 0}}}, {1.0f, {{0, s, 0, s}, {10, 0, 0, 0}}}});
    Tracks tracks(writer);
    ASSERT_TRUE(tracks.m_read);

    const Vector colour = AnimChannel::SampleVector(tracks.m_set.m_channels[0], 0.5f);
    EXPECT_FLOAT_EQ(colour.x, 0.5f);
    EXPECT_FLOAT_EQ(colour.z, 1.5f);
    EXPECT_FLOAT_EQ(colour.w, 0.75f) << "all four components";
    for (float time : {0.0f, 3.0f, 50.0f})
        EXPECT_FLOAT_EQ(AnimChannel::SampleVector(tracks.m_set.m_channels[1], time).y, 8.0f);

    // Halfway: translation 5, the quaternions lerped (not slerped) and normalised, which for
    // these two is the eighth turn about y.
    const Matrix m = AnimChannel::SampleMatrix(tracks.m_set.m_channels[2], 0.5f);
    EXPECT_NEAR(m.m[3][0], 5.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][3], 1.0f, 1e-6f);
    // Halfway between no turn and 90 degrees is 45 degrees. The signs checked below belong to row
    // vectors, with the translation in row 3.
    const float eighth = 3.14159265f / 4.0f;
    EXPECT_NEAR(m.m[0][0], std::cos(eighth), 1e-5f);
    EXPECT_NEAR(m.m[0][2], -std::sin(eighth), 1e-5f);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
}

TEST(AnimChannelTest, OtherKindsAreHeadersAloneAndTheNextHeaderFollows)
{
    AnimChannelWriter writer;
    writer.AddFloat("before", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    // The header claims 99 keys but none are written. The reader must not skip or allocate for
    // them, or "after" would be read from the wrong place.
    writer.AddHeaderOnly(7, 99, "odd");
    writer.AddFloat("after", {{0.0f, 3.0f}, {4.0f, 7.0f}});
    writer.AddHeaderOnly(-2, 5, "negative kind");
    Tracks tracks(writer);
    ASSERT_TRUE(tracks.m_read);
    ASSERT_EQ(tracks.m_set.m_channels.GetSize(), 4);
    const AnimChannel* odd = tracks.m_set.m_channels[1];
    EXPECT_EQ(odd->m_kind, 7);
    EXPECT_EQ(odd->m_times, nullptr);
    EXPECT_STREQ(tracks.m_set.m_channels[2]->m_name, "after");
    EXPECT_FLOAT_EQ(AnimChannel::SampleFloat(tracks.m_set.m_channels[2], 2.0f), 5.0f);
}

// A set is accepted or refused as a whole: after a failed read no channel and no block may remain,
// even if earlier channels were good.
TEST(AnimChannelTest, RefusesChannelBlocksThatDoNotFit)
{
    AnimChannelWriter negative;
    negative.AddFloat("fine", {{0.0f, 1.0f}});
    // The bad channel comes second, so the refusal has to drop "fine", which was already valid.
    negative.AddHeaderOnly(0, -4, "negative");
    AnimChannelWriter huge;
    // Kind 3 carries keys, unlike kind 7 above, so this count has to be checked against the bytes
    // that are left.
    huge.AddHeaderOnly(3, 0x7FFFFFFF, "huge");
    const std::vector<uint8_t> ramp = Ramp().Write();
    std::vector<uint8_t> unterminated = ramp;
    // Fills the 32-byte name field with no terminator. The set is still read, and the name is cut
    // to 31 characters plus its zero.
    std::memset(unterminated.data() + 8, 'n', 32);

    struct Case
    {
        const char* what;
        int32_t count;
        std::vector<uint8_t> bytes;
        int64_t statedSize;
    };
    // The last case states the full size but supplies 8 bytes less, so the stated size alone
    // cannot be relied on and a short stream must also fail the read.
    const Case cases[] = {
        {"negative key count", 2, negative.Write(), -1},
        {"keys past the data", 1, huge.Write(), -1},
        {"stated size too small", 1, ramp, static_cast<int64_t>(ramp.size()) - 4},
        {"more channels than headers", 2, ramp, -1},
        {"negative channel count", -1, ramp, -1},
        {"stream shorter than the stated size", 1, std::vector<uint8_t>(ramp.begin(), ramp.end() - 8),
         static_cast<int64_t>(ramp.size())},
    };
    for (const Case& c : cases) {
        Tracks tracks(c.count, c.bytes, c.statedSize);
        EXPECT_FALSE(tracks.m_read) << c.what;
        EXPECT_EQ(tracks.m_set.m_channels.GetSize(), 0) << c.what;
        EXPECT_EQ(tracks.m_set.m_block, nullptr) << c.what;
    }

    Tracks named(1, unterminated);
    ASSERT_TRUE(named.m_read);
    EXPECT_EQ(std::strlen(named.m_set.m_channels[0]->m_name), 31u) << "a full name is cut, not overrun";
}

// Zoom is twice the time, drift x equals the time and the matrix z is ten times the time. Hence
// the drift change is half the zoom change and the z change is five times it.
TEST(CameraTrackPlayerTest, AdvanceWrapsOnceAndWritesChangesSinceTheLastUpdate)
{
    AnimChannelWriter writer;
    writer.AddFloat("zoom", {{0.0f, 0.0f}, {4.0f, 8.0f}});
    writer.AddVector("drift", {{0.0f, {0, 0, 0, 0}}, {4.0f, {4, 0, 0, 0}}});
    writer.AddTransform("Transform", {{0.0f, {}}, {4.0f, {{0, 0, 0, 1}, {0, 0, 40, 0}}}});
    Tracks tracks(writer);
    CameraTrackPlayer player(&tracks.m_set);
    EXPECT_FLOAT_EQ(player.GetLength(), 4.0f);
    EXPECT_FLOAT_EQ(player.GetDuration(), 4.0f);

    struct Step
    {
        float time;
        float zoomChange;
    };
    // Three updates of 1.5 reach 4.5, which wraps to 0.5. The change is then the plain difference
    // of the two samples, 1 - 6 = -5, with nothing added for the part played across the loop.
    const Step steps[] = {{1.5f, 3.0f}, {3.0f, 3.0f}, {0.5f, 1.0f - 6.0f}};
    for (const Step& s : steps) {
        player.Update(1.5f);
        EXPECT_FLOAT_EQ(player.GetCurrentTime(), s.time);
        EXPECT_FLOAT_EQ(player.GetPreviousTime(), s.time);
        EXPECT_FLOAT_EQ(*static_cast<float*>(player.GetChannelValue(0)), s.zoomChange);
        EXPECT_FLOAT_EQ(static_cast<Vector*>(player.GetChannelValue(1))->x, s.zoomChange / 2.0f);
        EXPECT_NEAR(static_cast<Matrix*>(player.GetChannelValue(2))->m[3][2], s.zoomChange * 5.0f, 1e-4f);
    }

    // Sample overwrites the slots with absolute values, zoom 4 and z 20 at time 2, and leaves the
    // playing time alone.
    CameraTrackPlayer::Sample(player, 2.0f);
    EXPECT_FLOAT_EQ(*static_cast<float*>(player.GetChannelValue(0)), 4.0f);
    Matrix view = Matrix::Identity;
    CameraTrack::FindTransformChannel(player, view);
    EXPECT_FLOAT_EQ(view.m[3][2], 20.0f);
    EXPECT_FLOAT_EQ(player.GetCurrentTime(), 0.5f) << "sampling does not move the time";
}

TEST(CameraTrackPlayerTest, ASingleKeyFirstChannelNeverWraps)
{
    AnimChannelWriter writer;
    writer.AddFloat("still", {{2.0f, 5.0f}});
    Tracks tracks(writer);
    CameraTrackPlayer player(&tracks.m_set);
    // The length is 0 although the key lies at 2.0. Wrapping by a zero length has to be skipped,
    // so the time simply runs on to 3.
    EXPECT_EQ(player.GetLength(), 0.0f);
    for (int i = 0; i < 3; ++i)
        player.Advance(1.0f);
    EXPECT_FLOAT_EQ(player.GetCurrentTime(), 3.0f);
    // The slot holds a change, not the key's 5.0, and a constant channel has none.
    EXPECT_EQ(*static_cast<float*>(player.GetChannelValue(0)), 0.0f);
}

TEST(CameraTrackTest, LaysOutValueSlotsByKindInChannelOrder)
{
    AnimChannelWriter writer;
    writer.AddTransform("Transform", {{0.0f, {}}});
    writer.AddFloat("FOV", {{0.0f, 0.9f}});
    writer.AddHeaderOnly(9, 0, "other");
    writer.AddVector("Target", {{0.0f, {1, 2, 3, 4}}});
    Tracks tracks(writer);
    CameraTrackPlayer player(&tracks.m_set);
    ASSERT_EQ(player.GetChannelCount(), 4);
    // Matrix 64, float 4, nothing for kind 9 and vector 16 bytes make 84. Slots are packed without
    // padding, so the vector starts at 68, which is not a multiple of 16.
    EXPECT_EQ(player.GetValueBlockSize(), 84u);
    const uint8_t* block = player.GetValueBlock();
    EXPECT_EQ(static_cast<uint8_t*>(player.GetChannelValue(0)) - block, 0);
    EXPECT_EQ(static_cast<uint8_t*>(player.GetChannelValue(1)) - block, 64);
    EXPECT_EQ(player.GetChannelValue(2), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(player.GetChannelValue(3)) - block, 68);

    CameraTrackPlayer::Sample(player, 0.0f);
    float fov = -1.0f;
    CameraTrack::FindFOVChannel(player, fov);
    EXPECT_FLOAT_EQ(fov, 0.9f);

    // Laying out no track set empties the player. Advance and Sample must still be callable on it.
    CameraTrack::LayoutChannels(nullptr, player);
    EXPECT_EQ(player.GetChannelCount(), 0);
    EXPECT_EQ(player.GetValueBlock(), nullptr);
    EXPECT_EQ(player.GetLength(), 0.0f);
    player.Advance(1.0f);
    CameraTrackPlayer::Sample(player, 1.0f);
}

TEST(CameraTrackTest, NamedChannelsMatchExactlyAndLeaveTheCallersValueOtherwise)
{
    AnimChannelWriter writer;
    // Each channel misses in one way: wrong case, longer name, right name with the wrong kind, and
    // right name without a slot.
    writer.AddTransform("transform", {{0.0f, {{0, 0, 0, 1}, {1, 2, 3, 0}}}});
    writer.AddFloat("FOV2", {{0.0f, 1.5f}});
    writer.AddFloat("Transform", {{0.0f, 2.0f}}); // a float cannot fill a matrix
    writer.AddHeaderOnly(8, 0, "FOV"); // no value slot
    Tracks tracks(writer);
    CameraTrackPlayer player(&tracks.m_set);
    CameraTrackPlayer::Sample(player, 0.0f);
    float fov = 0.7f;
    CameraTrack::FindFOVChannel(player, fov);
    EXPECT_EQ(fov, 0.7f);
    Matrix view = Matrix::Identity;
    CameraTrack::FindTransformChannel(player, view);
    EXPECT_EQ(std::memcmp(&view, &Matrix::Identity, sizeof(Matrix)), 0);
}

class TrackAssetTest : public AssetTypesTest { };

TEST_F(TrackAssetTest, TrackSetAssetsReadTheirChannelsAndRefusedOnesStayEmpty)
{
    AnimChannelWriter writer = Ramp();
    std::vector<uint8_t> good = asset_bytes::Anim(1, 0, writer.Write());
    AnimChannelWriter bad;
    bad.AddHeaderOnly(1, -1, "broken");
    std::vector<uint8_t> refused = asset_bytes::Anim(1, 0, bad.Write());
    // Kept to show that loading does not write into the asset. The set is looked up by the address
    // of these bytes, so the vectors must not reallocate between Load and Unload.
    const std::vector<uint8_t> before = good;
    Load(TypeAnim, good);
    Load(TypeAnim, refused);
    const AnimTrackSet* set = AnimAsset::GetTrackSet(good.data());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->m_channels.GetSize(), 1);
    EXPECT_FLOAT_EQ(AnimChannel::SampleFloat(set->m_channels[0], 0.5f), 5.0f);
    EXPECT_EQ(set->m_channels.GetCapacity(), AnimAssetArray::InitialCapacity);
    EXPECT_EQ(set->m_channels.GetGrowBy(), AnimAssetArray::GrowBy);
    EXPECT_EQ(good, before) << "the asset's bytes stay as read";
    // A refused asset has no track set to return, yet it is still unloaded below like the good
    // one.
    EXPECT_EQ(AnimAsset::GetTrackSet(refused.data()), nullptr);
    EXPECT_EQ(AnimAsset::GetBinding(good.data()), nullptr);
    Unload(TypeAnim, good);
    Unload(TypeAnim, refused);
    EXPECT_EQ(AnimAsset::GetTrackSet(good.data()), nullptr);
}

} // namespace
