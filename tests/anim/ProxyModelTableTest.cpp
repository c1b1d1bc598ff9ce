/*
 * Checks that the proxy table binds its definitions to whichever physics assets are loaded, that a
 * model finds its entry through its physics asset, and that sphere lists are completed from an XML
 * document. The table is a single shared instance, so the fixture resets it before and after each
 * test. Tests first put assets into the fixture's lookup, then call Bind, and read entries or
 * document spheres after that, because binding is the step that resolves both.
 */
#include "anim/ProxyModelTable.h"
#include "anim/ModelEntity.h"
#include "engine/database/DocumentAsset.h"
#include "physics/PhysicsObject.h"
#include "support/ProxyModelSphereWriter.h"

#include "AnimTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using anim_tree_test::AnimTreeFixture;

// A physics component that only carries its asset.
class AssetOnlyPhysics final : public PhysicsObject {
public:
    // Writes the inherited pointer directly, so null is accepted and stands for a component that
    // has no asset.
    explicit AssetOnlyPhysics(void* asset) { m_asset = asset; }
    void GetWorldMatrix(Matrix& out) override { out = Matrix::Identity; }
    void SetWorldMatrix(const Matrix&) override { }
    void Create() override { }
};

// Takes a ready-made component, or null, so a test decides exactly what the proxy lookup sees. The
// component is borrowed: the derived destructor clears the pointer before the base destructor
// runs.
class Model final : public ModelEntity {
public:
    explicit Model(PhysicsObject* physics) { m_physicsComponent = physics; }
    // The test owns the component.
    ~Model() override { m_physicsComponent = nullptr; }
};

// Holds the bytes of every document it loads until TearDown, because the lookup table stores raw
// pointers into them.
class ProxyModelTableTest : public AnimTreeFixture {
protected:
    void SetUp() override
    {
        AnimTreeFixture::SetUp();
        ProxyModelTable::ResetForTests();
    }
    void TearDown() override
    {
        // Documents are unloaded while their bytes and the base fixture still exist; the base
        // TearDown therefore comes last.
        for (std::vector<uint8_t>& bytes : m_documents)
            DocumentAsset::UnloadPlain<AssetTypeTable::TypeXML>(DataOf(bytes));
        ProxyModelTable::ResetForTests();
        AnimTreeFixture::TearDown();
    }

    // A physics asset of the name (looked up ignoring case, as the database does).
    void* AddPhysicsAsset(const std::string& name) { return AddPhysics(name, {}); }

    // Lays the document out in memory as a loaded asset: the header first, directly followed by
    // the document bytes. The lookup receives the address of the header, not of the document.
    void AddSphereAsset(const DocumentWriter& document)
    {
        const std::vector<uint8_t> bytes = document.Write();
        // The first header field is the size of the document alone, without the header itself.
        DocumentAssetHeader header{static_cast<uint32_t>(bytes.size()), 0, 0};
        // Creates a vector of sizeof(header) zero bytes, which the copy below then overwrites.
        m_documents.emplace_back(sizeof(header));
        std::memcpy(m_documents.back().data(), &header, sizeof(header));
        m_documents.back().insert(m_documents.back().end(), bytes.begin(), bytes.end());
        // The buffer must have its final size by now. Growing it after this point could move the
        // bytes away from the pointer stored in the lookup.
        DocumentAsset::LoadPlain<AssetTypeTable::TypeXML>(DataOf(m_documents.back()));
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeXML, ProxyModelTable::SphereAssetName)] =
            m_documents.back().data();
    }

    // Compares names with regard to case, unlike the asset lookup. An unknown name fails the test
    // but still yields the first definition, so the caller always has a valid reference.
    static const ProxyModelDefinition& Definition(const char* name)
    {
        for (int32_t i = 0; i < ProxyModelTable::DefinitionCount; ++i)
            if (std::strcmp(ProxyModelTable::GetDefinitions()[i].m_name, name) == 0)
                return ProxyModelTable::GetDefinitions()[i];
        ADD_FAILURE() << name;
        return ProxyModelTable::GetDefinitions()[0];
    }

    // A list does not relocate its elements when another document is added.
    std::list<std::vector<uint8_t>> m_documents;
};

// The radius travels in the w component of the vector.
void ExpectSphere(const Vector& sphere, float x, float y, float z, float radius)
{
    EXPECT_FLOAT_EQ(sphere.x, x);
    EXPECT_FLOAT_EQ(sphere.y, y);
    EXPECT_FLOAT_EQ(sphere.z, z);
    EXPECT_FLOAT_EQ(sphere.w, radius);
}

TEST_F(ProxyModelTableTest, BindingAgainReusesTheEntriesAndFollowsTheLoadedAssets)
{
    ProxyModelTable& table = ProxyModelTable::Instance();
    EXPECT_EQ(table.GetCount(), 0);
    // The spelling differs from the definition's "SSP_Proxy" in case alone.
    void* station = AddPhysicsAsset("ssp_PROXY");
    ProxyModelTable::Bind(table);
    ASSERT_EQ(table.GetCount(), ProxyModelTable::DefinitionCount);
    ProxyModelEntry& entry = table.GetEntry(22);
    EXPECT_STREQ(entry.m_definition->m_name, "SSP_Proxy");
    EXPECT_EQ(entry.m_asset, station) << "the asset is found ignoring case";
    EXPECT_EQ(table.GetEntry(0).m_asset, nullptr) << "a proxy whose asset is not loaded";
    // A non-zero mark, which shows below whether the second Bind rebuilds the entry or keeps it.
    entry.m_cursor = 5;

    // Empties the lookup as if the databases had been unloaded. The next Bind has to replace the
    // old asset pointer with null instead of leaving it in place.
    m_lookup.m_assets.clear();
    ProxyModelTable::Bind(table);
    EXPECT_EQ(table.GetCount(), ProxyModelTable::DefinitionCount) << "48, not 96";
    EXPECT_EQ(&table.GetEntry(22), &entry);
    EXPECT_EQ(entry.m_asset, nullptr) << "the asset follows the loaded databases";
    EXPECT_EQ(entry.m_cursor, 5);
    // Entry i belongs to definition i, which is why index 22 can be used above for a known name.
    for (int32_t i = 0; i < table.GetCount(); ++i)
        EXPECT_EQ(table.GetEntry(i).m_definition, &ProxyModelTable::GetDefinitions()[i]);
}

TEST_F(ProxyModelTableTest, ModelsFindTheEntryOfTheirPhysicsAssetOnce)
{
    void* frigate = AddPhysicsAsset("AFrigate_Proxy");
    // Loaded like the frigate, but no definition has this name.
    void* crate = AddPhysicsAsset("Crate");
    ProxyModelTable::Bind(ProxyModelTable::Instance());

    AssetOnlyPhysics frigatePhysics(frigate);
    AssetOnlyPhysics cratePhysics(crate);
    // Entries of proxies that are not loaded also hold a null asset. A bare pointer comparison
    // would match this component to the first of them, so null must count as no match.
    AssetOnlyPhysics nothingPhysics(nullptr);
    Model withProxy(&frigatePhysics);
    Model withoutProxy(&cratePhysics);
    Model withoutAsset(&nothingPhysics);
    Model withoutPhysics(nullptr);
    const struct
    {
        const char* m_what;
        Model& m_model;
        const char* m_proxy;
    } cases[] = {
        {"its asset has a proxy", withProxy, "AFrigate_Proxy"},
        {"its asset has none", withoutProxy, nullptr},
        {"no asset matches the unbound entries", withoutAsset, nullptr},
        {"no physics component", withoutPhysics, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.m_model.HasLookedUpProxyModel()) << c.m_what;
        c.m_model.FindProxyModel();
        // The flag is set even when nothing was found, so a failed search can be told from one
        // that has not run.
        EXPECT_TRUE(c.m_model.HasLookedUpProxyModel()) << c.m_what;
        const ProxyModelEntry* found = c.m_model.GetProxyModel();
        // EXPECT_STREQ accepts two null pointers as equal, so the same line covers the cases
        // without a proxy.
        EXPECT_STREQ(found != nullptr ? found->m_definition->m_name : nullptr, c.m_proxy) << c.m_what;
    }
}

TEST_F(ProxyModelTableTest, DefinitionsCarryTheirLeadingSpheresAndTakeTheRestFromTheSphereAsset)
{
    // Ties the separate SphereCount constant to the sum of the per-definition counts; changing one
    // without the other fails here.
    int32_t total = 0;
    for (int32_t i = 0; i < ProxyModelTable::DefinitionCount; ++i)
        total += ProxyModelTable::GetDefinitions()[i].m_count;
    EXPECT_EQ(total, ProxyModelTable::SphereCount);

    // These references point into the table itself, so they show the values written by the later
    // Bind without being fetched again.
    const ProxyModelDefinition& carrier = Definition("ACarrier09_LOD01_AI_Proxy");
    const ProxyModelDefinition& tower = Definition("ACarrierComTower01_Proxy");
    const ProxyModelDefinition& peak = Definition("SMCD_PeakG_Proxy");
    EXPECT_EQ(carrier.m_count, 23);
    EXPECT_EQ(Definition("ACarrierComTower17_Proxy").m_count, 4);
    EXPECT_EQ(Definition("SSP_Proxy").m_count, 853);
    EXPECT_EQ(peak.m_count, 34);
    ExpectSphere(carrier.m_spheres[0], 208.12222f, 35.548306f, -44.344944f, 161.4421f);
    ExpectSphere(carrier.m_spheres[1], -208.12219f, 35.548306f, -44.344944f, 161.4421f);
    ExpectSphere(tower.m_spheres[0], 17.824266f, 398.3252f, 0.0f, 48.2234f);
    ExpectSphere(peak.m_spheres[0], 1156.4028f, 1678.6796f, 1921.1616f, 702.9057f);
    EXPECT_EQ(carrier.m_spheres[2].w, 0.0f) << "nothing but the built-in rows before the asset is read";

    AddSphereAsset(ProxyModelSphereWriter::Write());
    ProxyModelTable::Bind(ProxyModelTable::Instance());
    // After binding, a radius of zero anywhere would mean a sphere that neither the built-in rows
    // nor the document supplied.
    for (int32_t i = 0; i < ProxyModelTable::DefinitionCount; ++i) {
        const ProxyModelDefinition& definition = ProxyModelTable::GetDefinitions()[i];
        for (int32_t s = 0; s < definition.m_count; ++s)
            EXPECT_GT(definition.m_spheres[s].w, 0.0f) << definition.m_name << " sphere " << s;
    }
    ExpectSphere(carrier.m_spheres[0], 208.12222f, 35.548306f, -44.344944f, 161.4421f);
    ExpectSphere(peak.m_spheres[0], 1156.4028f, 1678.6796f, 1921.1616f, 702.9057f);
}

TEST_F(ProxyModelTableTest, ASphereListOfAnotherLengthIsIgnored)
{
    DocumentWriter doc("ProxyModelSpheres");
    const DocumentWriter::NodeId list = doc.AddEnumerable(doc.Root(), "Proxies");
    // Adds one named element with its spheres as a flat float list. Four values make one sphere,
    // x, y, z and radius, although the list's type name says Vector3.
    const auto add = [&](const char* name, const std::vector<float>& values) {
        const DocumentWriter::NodeId element = doc.AddObject(list, "Element", "JX.Data.ProxyModelSpheres");
        doc.AddString(element, "Name", name);
        doc.SetFloat4s(doc.AddObject(element, "Spheres", "Microsoft.DirectX.Vector3[]"), values);
    };
    // Eight values give two spheres, the number this proxy takes, and the lower-case name still
    // has to match.
    add("smcd_peake_proxy", {1, 2, 3, 4, 5, 6, 7, 8});
    // Four values give one sphere. The list is dropped as a whole, so even the first sphere keeps
    // its zero radius.
    add("SMCD_PeakB_Proxy", {1, 2, 3, 4});
    // No definition has this name; Bind has to pass over the element and still apply the others.
    add("NoSuch_Proxy", {1, 2, 3, 4});
    AddSphereAsset(doc);
    ProxyModelTable::Bind(ProxyModelTable::Instance());
    const ProxyModelDefinition& peakE = Definition("SMCD_PeakE_Proxy");
    ExpectSphere(peakE.m_spheres[0], 1, 2, 3, 4);
    ExpectSphere(peakE.m_spheres[1], 5, 6, 7, 8);
    EXPECT_EQ(Definition("SMCD_PeakB_Proxy").m_spheres[0].w, 0.0f) << "one sphere where three are due";
}

} // namespace
