/*
 * Checks how a particle track is read from a document and what it yields at a given time:
 * blending, looping, step changes, colour unpacking, grid dimensions and empty tracks. A test
 * describes a track as data, ReadTrack writes it out, parses it and reads it back, and the test
 * then evaluates it and inspects the current key data. Evaluate updates state that GetCurrent
 * exposes, so the order of calls matters: a time with no usable segment leaves the result of the
 * call before it.
 */
#include "render/ParticleTrack.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "support/ParticleDocumentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace particle_documents;

// A track read from a document holding one track element.
struct ReadTrack
{
    // The stream is opened on this memory and the document is loaded from the stream. Members are
    // destroyed in reverse order, so the bytes outlive both.
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    IntermediateDocument doc;
    std::unique_ptr<ParticleTrack> track;
    // Starts at -1 so that a kind of 0, as an empty track reports, can only have come from Read.
    int32_t kind = -1;

    // The argument of Create chooses the track class, not the kind of key: colour, UV and velocity
    // tracks are read here through ParticleTrackSize, and Read takes the kind from the document.
    // Only the grid dimensions need grid set to true.
    explicit ReadTrack(const Track& spec, bool grid = false)
    {
        DocumentWriter writer("Tracks");
        AddTrack(writer, writer.Root(), spec);
        bytes = writer.Write();
        stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_TRUE(doc.Load(&stream));
        const DocumentNode* root = doc.SelectRoot();
        const DocumentNode* element = doc.FindChild(root, "_Object");
        // Read works from the document's current node, so the track element is selected first.
        doc.SetCurrentNode(element);
        track.reset(ParticleTrack::Create(grid ? ParticleTrackUVGrid : ParticleTrackSize));
        kind = track->Read(doc);
        EXPECT_EQ(doc.GetCurrentNode(), element) << "Read puts the node back";
    }

    // Moves the track to t before reading it, so a call made only for its effect sets the starting
    // value for the next. It needs a size track with at least one key, since GetCurrent gives null
    // otherwise.
    float Size(float t)
    {
        track->Evaluate(t);
        return track->GetCurrent<SizeKeyframeData>()->m_value;
    }
};

// Keys are kept in the order given, without sorting, which the test with a last key out of order
// depends on. A loop of 0 means the track does not loop.
Track SizeTrack(std::vector<std::pair<float, float>> keys, float loop = 0.0f)
{
    Track track("SizeKeyframeData", {}, loop);
    for (auto [time, size] : keys)
        track.keys.push_back({time, Float("Size", size)});
    return track;
}

TEST(ParticleTrackTest, LinearKeysHoldAfterTheLastAndStayPutBeforeTheFirst)
{
    ReadTrack r(SizeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}));
    ASSERT_EQ(r.kind, KeyframeSize);
    EXPECT_FLOAT_EQ(r.Size(0.5f), 5.0f);
    EXPECT_FLOAT_EQ(r.Size(3.0f), 10.0f);
    // Leaves 2.5 as the current value, a quarter of the way from 0 to 10, for the next line to
    // find unchanged.
    r.Size(0.25f);
    EXPECT_FLOAT_EQ(r.Size(-1.0f), 2.5f) << "before the first key nothing changes";
    EXPECT_FALSE(r.track->IsWrapped());
}

TEST(ParticleTrackTest, ALoopRunsFromTheLastKeyBackToTheFirst)
{
    // The closing segment runs from the last key (time 1, size 10) to the first key taken at the
    // loop time (time 2, size 0). At 1.5 it is half done: 10 + 0.5 * (0 - 10) = 5.
    ReadTrack r(SizeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 2.0f));
    EXPECT_FLOAT_EQ(r.Size(1.5f), 5.0f);
    EXPECT_TRUE(r.track->IsWrapped());
    const auto* current = r.track->GetCurrent<SizeKeyframeData>();
    EXPECT_FLOAT_EQ(current->m_previousTime, 1.0f);
    EXPECT_FLOAT_EQ(current->m_nextTime, 2.0f) << "the first key counts at the loop time";
    EXPECT_FLOAT_EQ(r.track->GetKeyframe(0)->m_time, 0.0f) << "and gets its own time back";
    // 2.5 less one loop of 2 is 0.5, which also gives 5, so only the wrapped flag tells this
    // result from the one at 1.5.
    EXPECT_FLOAT_EQ(r.Size(2.5f), 5.0f);
    EXPECT_FALSE(r.track->IsWrapped()) << "2.5 evaluates as 0.5";
    EXPECT_FLOAT_EQ(r.Size(4.75f), 7.5f) << "the remainder 0.75";
}

TEST(ParticleTrackTest, SegmentsWithoutPositiveLengthLeaveTheValue)
{
    struct Case
    {
        const char* what;
        Track track;
        float time;
    };
    // In both cases the closing segment would start and end at time 1, so there is no length to
    // divide by. The values expected to stay are 2.5, from 0.25 of a segment of length 1, and
    // 1.25, from 0.25 of a segment of length 2. A time equal to the loop time is thus not taken
    // back to the first key, which would give 0.
    const Case cases[] = {
        {"a loop time equal to the last key's", SizeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 1.0f), 1.0f},
        {"a last key earlier than the one before, at the loop time",
         SizeTrack({{0.0f, 0.0f}, {2.0f, 10.0f}, {1.0f, 20.0f}}, 1.0f), 1.0f},
    };
    for (const Case& c : cases) {
        ReadTrack r(c.track);
        r.Size(0.25f);
        // Kept as a plain float, because the next Size call works on the data behind the pointer.
        const float before = r.track->GetCurrent<SizeKeyframeData>()->m_value;
        EXPECT_FLOAT_EQ(r.Size(c.time), before) << c.what;
    }
}

// A particle's age is a key's time from the data plus its own: an endless or undefined one
// has no place in a loop and leaves the value, where it once spun for ever. Without a loop an
// endless age is past the last key.
TEST(ParticleTrackTest, AnEndlessOrUndefinedTimeLeavesALoopingTrack)
{
    ReadTrack looping(SizeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, 2.0f));
    // Gives the track a known, unwrapped state, against which the loop below can see that neither
    // time changes anything.
    EXPECT_FLOAT_EQ(looping.Size(0.5f), 5.0f);
    for (const float t : {INFINITY, NAN}) {
        EXPECT_FLOAT_EQ(looping.Size(t), 5.0f) << t;
        EXPECT_FALSE(looping.track->IsWrapped()) << t;
    }
    EXPECT_FLOAT_EQ(looping.Size(2.5f), 5.0f) << "the loop goes on afterwards";
    ReadTrack once(SizeTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}));
    EXPECT_FLOAT_EQ(once.Size(INFINITY), 10.0f);
}

// Resolves "A" and "B" of any type to two fixed addresses.
class TwoAssets : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        // A lookup receives only the key, so the keys of both names are rebuilt for these two
        // types and compared. Any other key gives null.
        for (uint32_t type : {16u, 19u}) {
            if (key == MakeAssetKey(type, "A"))
                return &m_a;
            if (key == MakeAssetKey(type, "B"))
                return &m_b;
        }
        return nullptr;
    }
    // Only the addresses of these two matter, as identities to compare; their values are not read.
    int m_a = 0;
    int m_b = 0;
};

TEST(ParticleTrackTest, StepKindsSwitchAtTheirOwnFactor)
{
    TwoAssets assets;
    AssetKeyLookup* previous = SetAssetKeyLookup(&assets);
    struct Case
    {
        const char* kind;
        KeyValue first;
        KeyValue second;
        float switchesAt; // the first probed time that gives the second key
    };
    // Texture and emitter tracks give the second key as soon as time leaves the first, so 0.01
    // already yields B. A grid track holds its frame until the second key is reached: 3 at 0.99
    // and 7 at 1.
    const Case cases[] = {
        {"TextureKeyframeData", Asset("Texture", "A.Texture"), Asset("Texture", "B.Texture"), 0.01f},
        {"SpawnEmitterKeyframeData", Asset("ParticleEmitter", "A.PrtEmit"), Asset("ParticleEmitter", "B.PrtEmit"),
         0.01f},
        {"UVGridKeyframeData", Int("Frame", 3), Int("Frame", 7), 1.0f},
    };
    for (const Case& c : cases) {
        ReadTrack r(Track(c.kind, {{0.0f, c.first}, {1.0f, c.second}}));
        for (float t : {0.0f, 0.01f, 0.99f, 1.0f}) {
            r.track->Evaluate(t);
            const bool second = t >= c.switchesAt;
            // GetCurrent returns null for a kind other than the track's own, so asking for each
            // type in turn finds out which one this case holds.
            if (const auto* grid = r.track->GetCurrent<UVGridKeyframeData>()) {
                EXPECT_EQ(grid->m_frame, second ? 7 : 3) << c.kind << " at " << t;
                continue;
            }
            const auto* texture = r.track->GetCurrent<TextureKeyframeData>();
            const auto* spawn = r.track->GetCurrent<SpawnEmitterKeyframeData>();
            const AssetHandle asset = texture != nullptr ? texture->m_asset : spawn->m_asset;
            EXPECT_EQ(asset, second ? &assets.m_b : &assets.m_a) << c.kind << " at " << t;
        }
    }
    // The local assets object ends with this test, so the lookup must not go on pointing at it.
    SetAssetKeyLookup(previous);
}

TEST(ParticleTrackTest, ReadTakesTheFlagsKindAndValuesOfEveryKind)
{
    struct Case
    {
        const char* kind;
        KeyValue value;
        int32_t index;
    };
    // This test provides no asset for the two "Missing" references, yet their keys still have to
    // be counted and their kind reported.
    const Case cases[] = {
        {"SizeKeyframeData", Float("Size", 2.0f), KeyframeSize},
        {"ColorKeyframeData", Int("Color", static_cast<int32_t>(0x80FF3300u)), KeyframeColor},
        {"UVKeyframeData", UV(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f), KeyframeUV},
        {"TextureKeyframeData", Asset("Texture", "Missing.Texture"), KeyframeTexture},
        {"UVGridKeyframeData", Int("Frame", -1), KeyframeUVGrid},
        {"SpawnEmitterKeyframeData", Asset("ParticleEmitter", "Missing.PrtEmit"), KeyframeSpawnEmitter},
        {"VelocityKeyframeData", Vector4("Velocity", 1.0f, 2.0f, 3.0f, 0.0f), KeyframeVelocity},
        {"RotationSpeedKeyframeData", Float("Speed", 4.0f), KeyframeRotationSpeed},
    };
    for (const Case& c : cases) {
        Track spec(c.kind, {{0.5f, c.value}}, 0.0f, "linear");
        spec.keysWithBaseClass = true;
        ReadTrack r(spec);
        EXPECT_EQ(r.kind, c.index) << c.kind;
        EXPECT_EQ(r.track->GetKeyframeCount(), 1) << c.kind;
        EXPECT_FALSE(r.track->IsLinear()) << "\"linear\" is not \"Linear\"";
        EXPECT_STREQ(r.track->GetKindName(), c.kind);
        EXPECT_FLOAT_EQ(r.track->GetKeyframe(0)->m_time, 0.5f) << c.kind << ": Time from the keyframe part";
    }

    // The bytes from the top are alpha 80, red FF, green 33, blue 00, and w takes the alpha. Each
    // is divided by 255 with no gamma applied, so green is 0.2.
    ReadTrack color(Track("ColorKeyframeData", {{0.0f, Int("Color", static_cast<int32_t>(0x80FF3300u))}}));
    color.track->Evaluate(0.0f);
    const Vector& rgba = color.track->GetCurrent<ColorKeyframeData>()->m_value;
    EXPECT_NEAR(rgba.x, 1.0f, 1e-6f);
    EXPECT_NEAR(rgba.y, 0x33 / 255.0f, 1e-6f);
    EXPECT_NEAR(rgba.z, 0.0f, 1e-6f);
    EXPECT_NEAR(rgba.w, 0x80 / 255.0f, 1e-6f);

    // The first four numbers fill m_upper and the last four m_lower. The checks sit on both sides
    // of the split: the fourth number is 0.4 and the fifth 0.5.
    ReadTrack uv(Track("UVKeyframeData", {{0.0f, UV(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f)}}));
    uv.track->Evaluate(0.0f);
    EXPECT_FLOAT_EQ(uv.track->GetCurrent<UVKeyframeData>()->m_upper.w, 0.4f);
    EXPECT_FLOAT_EQ(uv.track->GetCurrent<UVKeyframeData>()->m_lower.x, 0.5f);
    EXPECT_EQ(uv.track->GetCurrent<SizeKeyframeData>(), nullptr) << "another kind's view is refused";
}

TEST(ParticleTrackTest, ColorAndVelocityBlendAllFourComponents)
{
    ReadTrack r(Track(
        "VelocityKeyframeData",
        {{0.0f, Vector4("Velocity", 0.0f, 0.0f, 0.0f, 0.0f)}, {2.0f, Vector4("Velocity", 2.0f, 4.0f, 6.0f, 8.0f)}}));
    // 0.5 lies a quarter of the way through a segment of length 2, so each component is 0.25 of
    // its end value, w included: 0.25 * 8 = 2.
    r.track->Evaluate(0.5f);
    const Vector& v = r.track->GetCurrent<VelocityKeyframeData>()->m_value;
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 1.5f);
    EXPECT_FLOAT_EQ(v.w, 2.0f);
    EXPECT_FLOAT_EQ(r.track->GetCurrent<VelocityKeyframeData>()->m_factor, 0.25f);
}

TEST(ParticleTrackTest, GridDimensionsAreReadFirstAndDefaultToZero)
{
    Track spec("UVGridKeyframeData", {{0.0f, Int("Frame", 1)}});
    spec.grid = {4, 2};
    ReadTrack withGrid(spec, true);
    // The cast is valid because passing true made ReadTrack create the grid track class.
    const auto& grid = static_cast<const UVGridParticleTrack&>(*withGrid.track);
    EXPECT_EQ(grid.GetColumns(), 4u);
    EXPECT_EQ(grid.GetRows(), 2u);
    EXPECT_EQ(withGrid.kind, KeyframeUVGrid);

    // An empty grid leaves the dimensions without values, so zeros have to come from the track
    // itself.
    spec.grid.clear();
    ReadTrack without(spec, true);
    const auto& bare = static_cast<const UVGridParticleTrack&>(*without.track);
    EXPECT_EQ(bare.GetColumns(), 0u);
    EXPECT_EQ(bare.GetRows(), 0u);
}

TEST(ParticleTrackTest, ATrackWithoutKeysReportsKindZeroAndEvaluatesToNothing)
{
    ReadTrack r(Track("ColorKeyframeData", {}));
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.track->GetKeyframeCount(), 0);
    r.track->Evaluate(1.0f);
    EXPECT_EQ(r.track->GetCurrent<ColorKeyframeData>(), nullptr);
    // Releasing a track that holds no keys has to work and leave the count at 0.
    r.track->Release();
    EXPECT_EQ(r.track->GetKeyframeCount(), 0);
}

} // namespace
