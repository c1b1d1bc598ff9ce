/*
 * Turns hand-built font, localization, Lua, particle effect and particle emitter blobs into loaded
 * assets and checks the runtime objects that result. Load and Unload work on the test's own byte
 * vector, and the Get and Find lookups take that vector's data address as their key, so a vector
 * has to stay alive and unresized from its Load to its Unload. Localization and script loads also
 * leave traces in the fixture's m_localization and m_scripts, which show what was registered and
 * given back. The last test feeds damaged blobs beside a good one and expects no lookup to know
 * them.
 */
#include "support/AssetTestSupport.h"

#include "core/DataReader.h"
#include "engine/database/DocumentAsset.h"
#include "render/ParticleAssets.h"
#include "render/ParticleTrack.h"
#include "script/LuaAsset.h"
#include "ui/FontAsset.h"
#include "ui/LocalizeAsset.h"

#include <cfloat>

namespace {

using namespace asset_bytes;
using asset_documents::Effect;

using DocumentAssetsTest = AssetTypesTest;

TEST_F(DocumentAssetsTest, FontCellsByCodeWithKerningAndTheTallestHeight)
{
    // Both header words have bits above the low 16, so keeping the whole word would give 65539 and
    // 98304 instead of 3 and -32768. The cell list has 'A' twice, with different heights and
    // kerning, and the code 300, which lies beyond the 8-bit codes that index m_cells.
    std::vector<uint8_t> bytes = Document(asset_documents::Font(
        0x10003, 0x18000, {{'A', 12, {{'V', -2}, {'W', -1}}}, {'B', 20, {}}, {'A', 15, {{'T', -3}}}, {300, 99, {}}}));
    Load(TypeFont, bytes);
    const FontAsset* font = FontAsset::Get(bytes.data());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_spacing, 3) << "only the low 16 bits";
    EXPECT_EQ(font->m_unicode, -32768) << "low 16 bits, sign-extended";
    const FontGlyphCell* a = font->m_cells[uint8_t('A')];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_kerning.m_height, 15) << "the later cell of a code replaces the earlier";
    // The replaced cell had two pairs, V and W; one pair left means the later cell's kerning takes
    // their place and is not appended to them.
    ASSERT_EQ(a->m_kerning.m_pairCount, 1);
    EXPECT_EQ(a->m_kerning.m_pairs[0].m_second, 'T');
    EXPECT_EQ(a->m_kerning.m_pairs[0].m_advance, -3);
    EXPECT_EQ(a->m_kerning.m_width, 9);
    EXPECT_FLOAT_EQ(a->m_left, 0.25f);
    EXPECT_FLOAT_EQ(a->m_bottom, 0.5f);
    // The 20 comes from 'B'. Taking the maximum before the code is checked would give 99.
    EXPECT_FLOAT_EQ(font->m_tallestCellHeight, 20.0f) << "the 300 cell has no slot and is skipped";
    // Four cells went in: one replaced another and one had no slot, so two slots are filled.
    int32_t cells = 0;
    for (const FontGlyphCell* cell : font->m_cells)
        cells += cell != nullptr ? 1 : 0;
    EXPECT_EQ(cells, 2);
    Unload(TypeFont, bytes);
    // The bytes still exist here; it is the unload alone that makes the address unknown.
    EXPECT_EQ(FontAsset::Get(bytes.data()), nullptr);
}

TEST_F(DocumentAssetsTest, LocalizeMapsKeysWithoutRegardToCase)
{
    // "Odd" and its padding put the next text on an even address.
    std::vector<uint8_t> bytes =
        Localize({{"Odd", u"first"}, {"Menu_Start", u"Start"}, {"menu_start", u"Begin"}, {"Even", u"\u00e9t\u00e9"}});
    Load(TypeLocalize, bytes);
    // Four entries give three keys, since Menu_Start and menu_start differ only in case. The later
    // text, "Begin", wins, and the lookup below finds it through a third spelling.
    EXPECT_EQ(LocalizeAsset::GetCount(bytes.data()), 3);
    EXPECT_EQ(std::u16string(LocalizeAsset::Find(bytes.data(), "MENU_START")), u"Begin");
    EXPECT_EQ(std::u16string(LocalizeAsset::Find(bytes.data(), "odd")), u"first");
    EXPECT_EQ(std::u16string(LocalizeAsset::Find(bytes.data(), "Even")), u"\u00e9t\u00e9");
    EXPECT_EQ(LocalizeAsset::Find(bytes.data(), "Missing"), nullptr);
    EXPECT_EQ(m_localization.m_tables, std::vector<void*>{bytes.data()});
    // The merged count of 3 is therefore not written back over the blob's own first word.
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 4u) << "the count word stays as read";

    std::vector<uint8_t> empty = Localize({});
    Load(TypeLocalize, empty);
    EXPECT_EQ(m_localization.m_tables, std::vector<void*>{bytes.data()}) << "no entries: not listed";

    // The empty table was not listed, so its unload has nothing to take out; the list becomes
    // empty through the second unload.
    Unload(TypeLocalize, empty);
    Unload(TypeLocalize, bytes);
    EXPECT_TRUE(m_localization.m_tables.empty());
    EXPECT_EQ(LocalizeAsset::Find(bytes.data(), "Odd"), nullptr);
}

TEST_F(DocumentAssetsTest, LuaHandsItsSourceToTheScriptManager)
{
    // 64 characters fill the whole name field and leave no room for a terminator. The length word
    // follows at offset 64 and the source text at 72.
    const std::string longName(64, 'N');
    std::vector<uint8_t> bytes = Lua(longName, "return 1 -- tail");
    // The source ends where its length says, not at a terminator.
    bytes[64] = 8;
    Load(TypeLua, bytes);
    EXPECT_EQ(LuaAsset::GetName(bytes.data()), longName) << "an unterminated name is cut at its field's end";
    uint32_t length = 0;
    // The source is handed out as a pointer into the blob, not as a copy, so it is valid only
    // while the blob is. The length of 8 covers "return 1" and leaves out " -- tail".
    EXPECT_EQ(LuaAsset::GetSource(bytes.data(), &length), reinterpret_cast<const char*>(bytes.data() + 72));
    EXPECT_EQ(length, 8u);
    Unload(TypeLua, bytes);
    // One load and one release are logged under the name cut to its field. The release is noted as
    // locked, and m_locked is back at zero afterwards, so the lock does not outlast the call.
    EXPECT_EQ(m_scripts.m_calls,
              (std::vector<std::string>{"Load " + longName + " return 1", "Release " + longName + " locked"}));
    EXPECT_EQ(m_scripts.m_locked, 0);

    // The text is one character long while the length word claims two. The call count stays at the
    // 2 of the first asset, so neither the load nor the unload of this one is passed on.
    std::vector<uint8_t> pastEnd = Lua("Broken", "x");
    pastEnd[64] = 2;
    Load(TypeLua, pastEnd);
    Unload(TypeLua, pastEnd);
    EXPECT_EQ(m_scripts.m_calls.size(), 2u) << "a damaged asset reaches no script";
}

TEST_F(DocumentAssetsTest, MaximumParticleCounts)
{
    // A positive birth rate acts as the time between two particles: the count is the shorter
    // lifetime divided by it, so 2 / 0.5 gives 4 and 1 / 0.5 gives 2. A lifetime of zero is unset
    // and sets no limit. A negative rate gives its own size, truncated, whatever the lifetimes
    // are: -7.9 gives 7. 3 / 1e-9 is three billion, more than an int32_t holds, so such results
    // end at MaxParticleCount.
    struct Case
    {
        float birthRate, effectLifetime, particleLifetime;
        int32_t count;
    } const cases[] = {
        {0.5f, 3.0f, 2.0f, 4},
        {0.5f, 1.0f, 2.0f, 2},
        {0.3f, 1.0f, 0.0f, 3}, // 1 / 0.3 truncated
        {-20.0f, 0.0f, 0.0f, 20}, // a burst
        {-7.9f, 5.0f, 5.0f, 7},
        {0.0f, 5.0f, 5.0f, 0},
        {0.5f, 0.0f, 0.0f, ParticleSystemAsset::MaxParticleCount}, // both unset: the largest float
        {1e-9f, 3.0f, 3.0f, ParticleSystemAsset::MaxParticleCount},
        {-1e20f, 0.0f, 0.0f, ParticleSystemAsset::MaxParticleCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.birthRate << " " << c.effectLifetime << " " << c.particleLifetime);
        Effect effect;
        effect.birthRate = c.birthRate;
        effect.effectLifetime = c.effectLifetime;
        effect.particleLifetime = c.particleLifetime;
        std::vector<uint8_t> bytes = Document(asset_documents::ParticleEffect(effect));
        Load(TypePrtEff, bytes);
        const ParticleSystemAsset* system = ParticleSystemAsset::Get(bytes.data());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->m_maxParticleCount, c.count);
        // An unset lifetime is stored as the largest float, which lets it lose every comparison
        // for the shorter of the two.
        if (c.effectLifetime <= 0.0f) {
            EXPECT_EQ(system->m_effectLifetime, FLT_MAX);
        }
        Unload(TypePrtEff, bytes);
    }
}

// Tracks that count what is done to them.
struct CountingTrack : ParticleTrack
{
    // Static because the effect creates and deletes the tracks itself: the log has to outlive
    // them, and the factory receives nothing but a kind. A test clears it before use.
    static inline std::vector<std::string> s_log;
    explicit CountingTrack(ParticleTrackKind kind) : m_kind(kind) { }
    ~CountingTrack() override { s_log.push_back("delete " + std::to_string(m_kind)); }
    int32_t Read(DataReader&) override
    {
        s_log.push_back("read " + std::to_string(m_kind));
        return 0;
    }
    void Release() override { s_log.push_back("clear " + std::to_string(m_kind)); }
    void Evaluate(float t) override
    {
        // The time is cut to a whole number, so 2.0f is logged as "2".
        s_log.push_back("evaluate " + std::to_string(m_kind) + " " + std::to_string(int(t)));
    }
    ParticleTrackKind m_kind;
};

// The caller owns the new track; the "delete" entries in the log show the effect destroying it.
ParticleTrack* MakeCountingTrack(ParticleTrackKind kind)
{
    return new CountingTrack(kind);
}

TEST_F(DocumentAssetsTest, ParticleEffectFieldsAndTracks)
{
    // The factory is shared by all effects, so the previous one is put back once this effect is
    // unloaded; otherwise later loads would still get counting tracks.
    ParticleTrackFactory previous = ParticleSystemAsset::SetTrackFactory(&MakeCountingTrack);
    CountingTrack::s_log.clear();
    Effect effect;
    effect.effectType = "Triboard";
    effect.effectAlignment = "ground"; // compared with regard to case: no match
    effect.tracks = {"ColorKeyframeData", "NoSuchKeyframeData", "UVGridKeyframeData", "ColorKeyframeData"};
    std::vector<uint8_t> bytes = Document(asset_documents::ParticleEffect(effect));
    Load(TypePrtEff, bytes);
    const ParticleSystemAsset* system = ParticleSystemAsset::Get(bytes.data());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->m_effectType, ParticleSystemAsset::Triboard);
    EXPECT_EQ(system->m_effectAlignment, 0);
    EXPECT_EQ(system->m_randomPosition.w, 1.0f);
    EXPECT_EQ(system->m_randomVelocity.z, 6.0f);
    EXPECT_EQ(system->m_randomVelocity.w, 0.0f) << "w is set after the read";
    ASSERT_EQ(system->m_startPositionCount, 2);
    EXPECT_EQ(system->m_startPositions[1].x, 4.0f);
    EXPECT_EQ(system->m_randomStartFrame[0], 3u);
    EXPECT_EQ(system->m_randomStartFrame[1], 9u);
    EXPECT_EQ(system->m_enabled, 1u) << "IsEnabled defaults to true";
    EXPECT_EQ(system->m_shaderParameters, nullptr) << "unresolved";
    EXPECT_NE(system->m_tracks[ParticleTrackColor], nullptr);
    EXPECT_NE(system->m_tracks[ParticleTrackUVGrid], nullptr);
    EXPECT_EQ(system->m_tracks[ParticleTrackSize], nullptr);
    ParticleSystemAsset::UpdateEmitters(system, 2.0f);
    Unload(TypePrtEff, bytes);
    ParticleSystemAsset::SetTrackFactory(previous);
    // The unknown track name leaves no entry. The second colour track (kind 1) replaces the first,
    // which is cleared and deleted before the new one is read. The update then reaches each
    // remaining track once with its time, and the unload clears each track before deleting it.
    EXPECT_EQ(CountingTrack::s_log,
              (std::vector<std::string>{"read 1", "read 3", "clear 1", "delete 1", "read 1", "evaluate 1 2",
                                        "evaluate 3 2", "clear 1", "delete 1", "clear 3", "delete 3"}));
}

// A start-position list that claims a million vectors in a document of two has none: the
// effect is not given storage for what its document does not hold.
TEST_F(DocumentAssetsTest, StartPositionsPastTheDocumentAreNone)
{
    const auto effect = [](uint32_t claimed) {
        DocumentWriter doc("ParticleSystem");
        doc.AddSingle(doc.Root(), "BirthRate", 0.1f);
        const DocumentWriter::NodeId positions = doc.AddVector3Array(doc.Root(), "StartPositions", {});
        // 24 bytes hold two vectors of three 4-byte floats. Both documents carry this same
        // payload, and only the claimed count differs.
        doc.SetRaw(positions, DataReader::kTypeFloat3, std::vector<uint8_t>(24, 0), claimed);
        return Document(doc);
    };
    std::vector<uint8_t> honest = effect(2);
    std::vector<uint8_t> claiming = effect(1000000);
    Load(TypePrtEff, honest);
    Load(TypePrtEff, claiming);
    ASSERT_NE(ParticleSystemAsset::Get(honest.data()), nullptr);
    EXPECT_EQ(ParticleSystemAsset::Get(honest.data())->m_startPositionCount, 2);
    const ParticleSystemAsset* system = ParticleSystemAsset::Get(claiming.data());
    ASSERT_NE(system, nullptr) << "the rest of the effect still loads";
    // Count and pointer are both empty, so code that walks the list by its count never touches the
    // missing storage.
    EXPECT_EQ(system->m_startPositionCount, 0);
    EXPECT_EQ(system->m_startPositions, nullptr);
    EXPECT_FLOAT_EQ(system->m_birthRate, 0.1f);
    Unload(TypePrtEff, honest);
    Unload(TypePrtEff, claiming);
}

TEST_F(DocumentAssetsTest, ParticleEmitterDistances)
{
    std::vector<uint8_t> plain = Document(asset_documents::ParticleEmitter({"A.PrtEff", "B.PrtEff"}));
    std::vector<uint8_t> near = Document(asset_documents::ParticleEmitter({}, 50.0f));
    Load(TypePrtEmit, plain);
    Load(TypePrtEmit, near);
    const ParticleEmitterAsset* a = ParticleEmitterAsset::Get(plain.data());
    const ParticleEmitterAsset* b = ParticleEmitterAsset::Get(near.data());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // No distance is given for the first emitter, so it shows the defaults: 10000, squared to
    // 100000000, and a minimum of 3, kept as 9. The second one's 50 is kept as 2500.
    EXPECT_EQ(a->m_lodDistance, 10000.0f);
    EXPECT_EQ(a->m_lodDistanceSquared, 100000000.0f);
    EXPECT_EQ(a->m_minDistanceSquared, 9.0f);
    ASSERT_EQ(a->m_effectCount, 2);
    // The two named effects are not loaded here: their slots are counted, but the pointer stays
    // null.
    EXPECT_EQ(a->m_effects[0], nullptr);
    EXPECT_EQ(b->m_lodDistanceSquared, 2500.0f);
    EXPECT_EQ(b->m_effectCount, 0);
    Unload(TypePrtEmit, plain);
    Unload(TypePrtEmit, near);
}

TEST_F(DocumentAssetsTest, DamagedAssetsFailTheirOwnLoadOnly)
{
    DocumentWriter emptyDoc("Empty");
    const std::vector<uint8_t> fontBytes = Document(asset_documents::Font(1, 0, {{'A', 5, {}}}));
    struct Case
    {
        const char* what;
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    // The order matters, because the lines after the list patch cases by index. The cut font keeps
    // a header that promises three more bytes than are there, the unterminated text ends right
    // after its one 16-bit unit, and 71 bytes are one short of the 72 before a Lua source.
    std::vector<Case> cases = {
        {"document header cut", TypeFont, {1, 0, 0, 0, 0, 0}},
        {"document past the asset", TypeFont, fontBytes},
        {"document cut short", TypeFont, std::vector<uint8_t>(fontBytes.begin(), fontBytes.end() - 3)},
        {"not a document", TypePrtEff, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'j', 'u', 'n', 'k'}},
        {"emitter past the asset", TypePrtEmit, Document(emptyDoc)},
        {"xml past the asset", TypeXml, Document(emptyDoc)},
        {"localize key unterminated", TypeLocalize, {1, 0, 0, 0, 'K', 'e', 'y'}},
        {"localize text unterminated", TypeLocalize, {1, 0, 0, 0, 'K', 0, 'a', 0}},
        {"localize count beyond the entries", TypeLocalize, Localize({{"A", u"a"}})},
        {"lua header cut", TypeLua, std::vector<uint8_t>(71, 'x')},
    };
    // The font, emitter and XML patches raise the size in the document's first word beyond the
    // bytes present, the XML one through its second byte and so by 256. The last patch claims two
    // localization entries where there is one.
    cases[1].bytes[0] += 1;
    cases[4].bytes[0] += 1;
    cases[5].bytes[1] += 1;
    cases[8].bytes[0] = 2;

    // Loaded before the damaged assets and kept until after them, so a failing load that disturbed
    // its neighbours would show.
    std::vector<uint8_t> good = Document(asset_documents::Font(1, 0, {{'A', 5, {}}}));
    Load(TypeFont, good);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.type, c.bytes);
        // Every kind of lookup is asked for every case, whatever its type. The unload that follows
        // must also cope with an asset whose load failed.
        EXPECT_EQ(FontAsset::Get(c.bytes.data()), nullptr);
        EXPECT_EQ(ParticleSystemAsset::Get(c.bytes.data()), nullptr);
        EXPECT_EQ(ParticleEmitterAsset::Get(c.bytes.data()), nullptr);
        EXPECT_EQ(DocumentAsset::GetDocument(c.bytes.data(), c.type, nullptr), nullptr);
        EXPECT_EQ(LocalizeAsset::GetCount(c.bytes.data()), 0);
        EXPECT_EQ(LuaAsset::GetName(c.bytes.data()), nullptr);
        Unload(c.type, c.bytes);
    }
    EXPECT_TRUE(m_localization.m_tables.empty());
    EXPECT_TRUE(m_scripts.m_calls.empty());
    ASSERT_NE(FontAsset::Get(good.data()), nullptr) << "the good asset is untouched";
    EXPECT_NE(FontAsset::Get(good.data())->m_cells[uint8_t('A')], nullptr);
    Unload(TypeFont, good);
}

} // namespace
