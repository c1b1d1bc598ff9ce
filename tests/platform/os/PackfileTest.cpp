/*
 * Writes small packfiles in memory, loads them through a PackfileLoader, and checks what the
 * resulting PackfileResource gives back or that nothing is given back at all. A PackfileWriter
 * produces the bytes, a PackfileStreamReader hands them to the loader, and the tests then look
 * chunks up by tag and index. The loader and the resource are reference counted, so the tests also
 * pin down who keeps the resource alive.
 */
#include "platform/os/Packfile.h"
#include "support/PackfileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::MakePackfileTag;
using platform::PackfileLoader;
using platform::PackfileResource;
using platform::PackfileStreamReader;

const uint32_t Skeleton = MakePackfileTag('S', 'K', 'E', 'L');
const uint32_t Animation = MakePackfileTag('A', 'N', 'I', 'M');

// Two chunks share the Animation tag so that lookup by index has something to tell apart. The
// texts differ in length as well as content (4 and 9 bytes), so a size taken from the wrong chunk
// shows up.
std::vector<uint8_t> TwoAnimations()
{
    PackfileWriter pack(platform::PackfileKindAnimation);
    pack.AddChunk(Skeleton, "bones");
    pack.AddChunk(Animation, "walk");
    pack.AddChunk(Animation, "run-cycle");
    return pack.Write();
}

std::string ChunkText(const PackfileResource& resource, uint32_t tag, uint32_t index)
{
    uint32_t size = 0;
    const uint8_t* bytes = resource.FindChunk(tag, &size, index);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size) : "<none>";
}

TEST(PackfileTest, LoadsChunksByTagAndIndex)
{
    std::vector<uint8_t> bytes = TwoAnimations();
    PackfileLoader* loader = PackfileLoader::Create();
    PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PackfileResource* resource = loader->Load(stream);
    ASSERT_NE(resource, nullptr);
    // The resource keeps its own copy.
    std::memset(bytes.data(), 0, bytes.size());

    EXPECT_EQ(resource->GetContentKind(), platform::PackfileKindAnimation);
    EXPECT_EQ(resource->GetChunkCount(), 3u);
    EXPECT_EQ(ChunkText(*resource, Skeleton, 0), "bones");
    EXPECT_EQ(ChunkText(*resource, Animation, 0), "walk");
    EXPECT_EQ(ChunkText(*resource, Animation, 1), "run-cycle");
    // The index counts within one tag, not over the whole pack: there are three chunks, but just
    // two are Animation, so index 2 finds nothing.
    EXPECT_EQ(ChunkText(*resource, Animation, 2), "<none>");
    loader->RemoveReference();
}

TEST(PackfileTest, ResourceOutlivesItsLoaderWhileReferenced)
{
    // Baselines are taken first because the live counts are global; the test compares against them
    // rather than against zero.
    const int32_t loaders = PackfileLoader::GetLiveCount();
    const int32_t resources = PackfileResource::GetLiveCount();
    std::vector<uint8_t> bytes = TwoAnimations();
    PackfileLoader* loader = PackfileLoader::Create();
    PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PackfileResource* resource = loader->Load(stream);
    ASSERT_NE(resource, nullptr);
    // Without this second reference the resource would go when the loader gives up its own, and
    // the reads below would touch freed memory.
    resource->AddReference();

    loader->RemoveReference();
    EXPECT_EQ(PackfileLoader::GetLiveCount(), loaders);
    // The loader's reference is gone and the one taken above is left.
    EXPECT_EQ(resource->GetReferenceCount(), 1);
    EXPECT_EQ(ChunkText(*resource, Skeleton, 0), "bones");
    resource->RemoveReference();
    EXPECT_EQ(PackfileResource::GetLiveCount(), resources);
}

TEST(PackfileTest, MalformedPackfilesAreRefused)
{
    const std::vector<uint8_t> good = TwoAnimations();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        PackfileWriter pack(platform::PackfileKindPhysics);
        pack.SetMagic(0x12345678);
        cases.push_back({"wrong magic", pack.Write()});
    }
    {
        PackfileWriter pack(platform::PackfileKindPhysics);
        pack.SetVersion(2);
        cases.push_back({"other version", pack.Write()});
    }
    {
        PackfileWriter pack(platform::PackfileKindPhysics);
        pack.AddChunk(Skeleton, "x");
        // One chunk is written but the header promises two, so the data ends before the second.
        pack.SetChunkCountOverride(2);
        cases.push_back({"more chunks than written", pack.Write()});
    }
    {
        PackfileWriter pack(platform::PackfileKindPhysics);
        pack.AddChunk(Skeleton, "x");
        // The reverse case: with a count of zero, the chunk that was written is left over as
        // trailing bytes.
        pack.SetChunkCountOverride(0);
        cases.push_back({"bytes after the last chunk", pack.Write()});
    }
    {
        PackfileWriter pack(platform::PackfileKindPhysics);
        pack.SetChunkCountOverride(0xFFFFFFFF);
        cases.push_back({"huge chunk count", pack.Write()});
    }
    {
        std::vector<uint8_t> bytes = good;
        const uint32_t huge = 0xFFFFFFFF;
        // Steps over the file header and the first four bytes of the first chunk's own header to
        // overwrite its size field.
        std::memcpy(bytes.data() + sizeof(platform::PackfileHeader) + 4, &huge, 4);
        cases.push_back({"chunk size past the end", bytes});
    }
    // The cuts leave nothing at all, 15 bytes, 23 bytes, and the whole pack less its final byte,
    // so the data runs out at different depths of the format.
    for (size_t cut : {size_t{0}, size_t{15}, size_t{16 + 7}, good.size() - 1})
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});

    for (const Case& c : cases) {
        PackfileLoader* loader = PackfileLoader::Create();
        PackfileStreamReader stream(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(loader->Load(stream), nullptr) << c.what << " (" << c.bytes.size() << " bytes)";
        // A refused load yields no resource to release, but the loader's own reference still has
        // to be dropped.
        loader->RemoveReference();
    }
}

} // namespace
