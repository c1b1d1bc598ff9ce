#include "../physics/PhysicsTestFixture.h"

#include "engine/scene/SceneLights.h"
#include "engine/scene/View.h"
#include "render/EffectList.h"
#include "render/FogEffect.h"
#include "render/LevelInfoEntity.h"
#include "render/LightEntities.h"
#include "render/LightEntityData.h"
#include "support/EntityRecordWriter.h"

#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr float Pi = 3.14159265f;

// Compares with an absolute tolerance, so components expected to be 0 work as well. The optional
// text tells apart several vectors checked in one test.
void ExpectVector(const Vector& v, float x, float y, float z, float w, const char* what = "")
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

// A render instance that takes lights, a unit box at a place of the test's choosing.
struct LitInstance : RenderInstance
{
    // Centre and half extents: the box reaches 1 along each axis and sqrt(3), about 1.73, to its
    // corners. The reach test below depends on that number.
    Aabb GetBounds() const override { return Aabb{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}}; }
    Matrix GetWorldMatrix() const override { return m_world; }
    LightingBlock* GetLightingBlock() override { return &m_block; }

    // A light can arrive in two places, the ring or the time-of-day slot, and counts as present in
    // either. Just the first m_ringCount ring entries are looked at, as the others hold nothing
    // current.
    bool Lit(const Light* light) const
    {
        for (int32_t i = 0; i < m_block.m_ringCount; ++i)
            if (m_block.m_ringLights[i] == light)
                return true;
        return m_block.m_timeOfDayLight == light;
    }

    Matrix m_world = Matrix::Identity;
    LightingBlock m_block;
};

// A scene entity of one lit instance; a family of -1 is no model at all.
class Receiver : public LoggingEntity {
public:
    void GetRenderInstances(PointerArray& list) override { list.Add(static_cast<RenderInstance*>(&m_instance)); }
    LitInstance m_instance;
};

// Adds the interface through which a light learns the receiver's family. A plain Receiver lacks
// it, so a filter for one family can't match it.
class ModelReceiver : public Receiver, public LightReceiverEntity {
public:
    explicit ModelReceiver(int32_t family) : m_family(family) { }
    int32_t GetLightReceiverClass() const override { return m_family; }
    void GetAttachmentMatrix(EntityHandle* child, Matrix& out) override
    {
        (void)child;
        // Gives the same matrix for whatever child asks, which is enough for one light hanging on
        // one parent.
        out = m_attachment;
    }
    int32_t m_family;
    Matrix m_attachment = Matrix::Identity;
};

using RecordFields = std::function<void(DocumentWriter&, DocumentWriter::NodeId)>;

class LightsTest : public physicstest::PhysicsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the tests build on its scene and physics
        // world.
        PhysicsTest::SetUp();
        Renderer::ResetForTests();
    }

    void TearDown() override
    {
        // Lights are uninitialised before they are destroyed, which takes them out of the scene's
        // light lists; destroying them first would leave dangling entries there. The base fixture
        // goes last, since the steps before it still work on its scene.
        for (auto& light : m_lights) {
            light->Uninitialize();
        }
        m_lights.clear();
        LevelInfoEntity::ResetForTests();
        EffectList::ResetForTests();
        PhysicsTest::TearDown();
    }

    // A receiver in the scene, at x; family -1 makes an entity that is no model.
    Receiver* AddReceiver(const char* name, int32_t family, float x = 0.0f)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        // Without the LightReceiverEntity base the entity has no family to report, which is what a
        // negative family asks for. Callers may cast the result to ModelReceiver just when they
        // passed a family of 0 or more.
        std::unique_ptr<Receiver> owned =
            family < 0 ? std::make_unique<Receiver>() : std::make_unique<ModelReceiver>(family);
        Receiver* receiver = owned.get();
        receiver->Initialize(data);
        // Moved to x before AddEntity, so the entity is already in place when the scene takes it
        // in.
        receiver->m_instance.m_world.SetTranslationFromVector(Vector(x, 0.0f, 0.0f, 1.0f));
        EntityHandle::Register(receiver, data.m_id);
        // Moving the owning pointer doesn't move the object, so the raw pointer stays valid until
        // the base fixture lets go of m_entities.
        m_entities.push_back(std::move(owned));
        SceneManager::Instance().AddEntity(HandleOf(receiver));
        return receiver;
    }

    // The record of the type read from a document whose own part gets the fields.
    template <typename Data> void Read(Data& data, const RecordFields& fields, const std::vector<float>& matrix = {})
    {
        DocumentWriter doc("Scene");
        EntityDataBlock block;
        // Ten digits plus a two-digit number complete the last group of twelve. Counting from 10
        // keeps the number at two digits for 90 records in one test.
        block.id = "00000000-0000-0000-0000-0000000000" + std::to_string(10 + m_records++);
        // Set before the fields callback runs. A callback that reads m_lastId therefore gets the
        // id of its own record, not of the one before.
        m_lastId = block.id;
        if (!matrix.empty())
            block.worldMatrix = matrix;
        // The record is named "Light" whatever its type, and Data::TypeName decides which part it
        // has. parts[0] is that part, where the callback adds its fields.
        auto parts = AddEntityRecord(doc, doc.Root(), "Light", {Data::TypeName}, block);
        // An empty callback is allowed and leaves the part without fields, which is how the tests
        // get at the defaults.
        if (fields)
            fields(doc, parts[0]);
        LoadedRecord loaded(doc);
        // ASSERT macros work in functions returning void, which is why the data comes back by
        // reference.
        ASSERT_TRUE(loaded.Select("Light"));
        // Resetting first gives fields that the record doesn't mention their default values.
        data.Reset();
        data.Read(loaded.doc);
    }

    // A light entity of the class from its record, initialised and post-initialised.
    template <typename Class, typename Data>
    Class* MakeLight(const RecordFields& fields, const std::vector<float>& matrix = {})
    {
        Data data;
        Read(data, fields, matrix);
        auto owned = std::make_unique<Class>();
        Class* light = owned.get();
        light->Initialize(data);
        // Registered under its id before PostInitialize, so the light can already be found by id
        // from there on. The level-info test relies on this when its record names a light.
        EntityHandle::Register(light, data.m_id);
        light->PostInitialize(&data);
        // The fixture takes ownership. The returned pointer is good until m_lights is cleared, in
        // TearDown or by the test itself.
        m_lights.push_back(std::move(owned));
        return light;
    }

    // The caller owns the result and has to call Uninitialize on it, because TearDown does that
    // for lights alone. The entity isn't registered or post-initialised: Initialize is enough to
    // make it current and spawn its fog.
    std::unique_ptr<LevelInfoEntity> MakeLevelInfo(const RecordFields& fields)
    {
        LevelInfoEntityData data;
        Read(data, fields);
        auto info = std::make_unique<LevelInfoEntity>();
        info->Initialize(data);
        return info;
    }

    // Clears what an earlier Update left in the blocks, so that a light found afterwards comes
    // from the next one.
    static void ResetBlocks(std::initializer_list<Receiver*> receivers)
    {
        for (Receiver* r : receivers)
            r->m_instance.m_block.Reset();
    }

    // Lights are kept apart from the receivers, which sit in the base fixture's m_entities,
    // because TearDown has to uninitialise them first.
    std::vector<std::unique_ptr<LightEntity>> m_lights;
    int32_t m_records = 0;
    // The id text of the last record read.
    std::string m_lastId;
};

TEST_F(LightsTest, TheReceiverFilterTakesTheFamilyAndTheListTogether)
{
    Receiver* model = AddReceiver("Model", LightReceiverEntity::ReceiverModel);
    Receiver* otherModel = AddReceiver("OtherModel", LightReceiverEntity::ReceiverModel);
    Receiver* character = AddReceiver("Character", LightReceiverEntity::ReceiverCharacter);
    Receiver* otherCharacter = AddReceiver("OtherCharacter", LightReceiverEntity::ReceiverCharacter);
    Receiver* animated = AddReceiver("Animated", LightReceiverEntity::ReceiverAnimatedModel);
    Receiver* plain = AddReceiver("Plain", -1);
    // The order has to match the columns of Case::lit, since the loop pairs the two by index.
    Receiver* all[] = {model, otherModel, character, otherCharacter, animated, plain};

    struct Case
    {
        const char* name;
        int32_t castLight;
        // How the list combines with the family: 0 ignores it, 1 wants an entity to be of the
        // family and listed, 2 accepts either, 3 wants the family but not the listed. Any other
        // value, tried here with 7, accepts nothing.
        int32_t searchType;
        std::vector<Receiver*> listed;
        std::array<bool, 6> lit; // model, other model, character, other character, animated, plain
    };
    // In the case for type 1, both model and character are listed, but the character isn't a
    // model, so one entity remains. Under type 2 the same character passes on the strength of the
    // list. The plain entity has no family and passes just under CastLightAll.
    const Case cases[] = {
        {"models only by type", Light::CastLightModelsOnly, 0, {}, {true, true, false, false, false, false}},
        {"characters only", Light::CastLightCharactersOnly, 0, {}, {false, false, true, true, false, false}},
        {"dynamic objects only", Light::CastLightDynamicObjectsOnly, 0, {}, {false, false, false, false, true, false}},
        {"none lights nothing", Light::CastLightNone, 0, {}, {false, false, false, false, false, false}},
        {"all but the listed model", Light::CastLightAll, 3, {model}, {false, true, true, true, true, true}},
        {"only the listed, of the family",
         Light::CastLightModelsOnly,
         1,
         {model, character},
         {true, false, false, false, false, false}},
        {"a listed character passes models only",
         Light::CastLightModelsOnly,
         2,
         {character},
         {true, true, true, false, false, false}},
        {"an unknown search type", Light::CastLightAll, 7, {model}, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        EntityIDArray listed(4);
        for (Receiver* r : c.listed)
            listed.Add(r->GetEntityID());
        // A new light for each case, so no ids or settings remain from the one before.
        Light filter;
        filter.InitReceiverFilter(c.castLight, c.searchType, listed);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(Light::Accepts(HandleOf(all[i]), filter), c.lit[i]) << c.name << ", entity " << i;
    }

    // A hidden entity is never accepted; the spatial mode keeps no ids and no receivers.
    Light everything;
    EntityIDArray listed(1);
    listed.Add(model->GetEntityID());
    // All families and an empty exclusion list would let any visible entity through, so only being
    // hidden can explain the refusal below.
    everything.InitReceiverFilter(Light::CastLightAll, 3, EntityIDArray());
    otherModel->Show(false);
    EXPECT_FALSE(Light::Accepts(HandleOf(otherModel), everything));
    // All families with search type 0 is the spatial mode. An id is passed in deliberately, to
    // show that it is dropped.
    everything.InitReceiverFilter(Light::CastLightAll, 0, listed);
    EXPECT_TRUE(everything.IsSpatial());
    EXPECT_EQ(everything.m_listedIds.GetSize(), 0);
    // Even a rebuild leaves the list empty, since in this mode the receivers are looked up in the
    // octree during Update.
    everything.RebuildReceivers();
    EXPECT_EQ(everything.m_receivers.GetSize(), 0);
}

TEST_F(LightsTest, APointLightLightsItsReceiversWithinReach)
{
    // Unit boxes reach sqrt(3) beyond their centres; the light's outer radius is 10.
    Receiver* near = AddReceiver("Near", LightReceiverEntity::ReceiverModel, 11.0f);
    Receiver* far = AddReceiver("Far", LightReceiverEntity::ReceiverModel, 12.0f);
    Receiver* character = AddReceiver("Character", LightReceiverEntity::ReceiverCharacter, 1.0f);
    auto* lamp =
        MakeLight<PointLightEntity, PointLightEntityData>([](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddSingle(part, "OuterRadius", 10.0f);
            doc.AddEnum(part, "CastLight", "ModelsOnly");
        });
    // The far model counts too: the receiver list goes by family, and distance is first tested in
    // Update.
    EXPECT_EQ(lamp->m_light.m_receivers.GetSize(), 2) << "static models, no characters";
    ResetBlocks({near, far, character});
    lamp->m_light.Update();
    EXPECT_TRUE(near->m_instance.Lit(&lamp->m_light));
    EXPECT_FALSE(far->m_instance.Lit(&lamp->m_light));
    EXPECT_FALSE(character->m_instance.Lit(&lamp->m_light));

    // Spatially, whatever is in the octree within reach is lit, characters too.
    lamp->m_light.InitReceiverFilter(Light::CastLightAll, 0, EntityIDArray());
    ResetBlocks({near, far, character});
    lamp->m_light.Update();
    EXPECT_TRUE(near->m_instance.Lit(&lamp->m_light));
    EXPECT_TRUE(character->m_instance.Lit(&lamp->m_light));
    EXPECT_FALSE(far->m_instance.Lit(&lamp->m_light));
}

TEST_F(LightsTest, ALightHangingOnAParentFollowsItsAttachment)
{
    // The cast is valid because a family was given, for which AddReceiver makes a ModelReceiver.
    auto* parent = static_cast<ModelReceiver*>(AddReceiver("Parent", LightReceiverEntity::ReceiverModel));
    parent->m_attachment.SetTranslationFromVector(Vector(4.0f, 5.0f, 6.0f, 1.0f));
    auto* lamp = MakeLight<PointLightEntity, PointLightEntityData>(nullptr);
    lamp->SetParentHandle(HandleOf(parent));
    // Update fetches the matrix from the parent. The light's record has no matrix, so the position
    // (4, 5, 6) can come from nowhere else.
    lamp->m_light.Update();
    ExpectVector(lamp->m_light.m_shaderVectors[0], 4.0f, 5.0f, 6.0f, 1.0f);
    Matrix world;
    EXPECT_EQ(lamp->GetWorldMatrix(world).GetTranslation().y, 5.0f);
    // Unhooks the light before the fixture takes down light and parent separately.
    lamp->SetParentHandle(nullptr);
}

TEST_F(LightsTest, LightEntitiesTakeTheirShaderVectorsFromTheirRecords)
{
    // A point light with InnerRadius 10 and OuterRadius 30.
    auto* point = MakeLight<PointLightEntity, PointLightEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddSingle(part, "InnerRadius", 10.0f);
            doc.AddSingle(part, "OuterRadius", 30.0f);
        },
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    // The colour is multiplied by the intensity and the fourth component stays 1: (1, 0.5, 0)
    // times 2 becomes (2, 1, 0). The position comes from the last row of the record's matrix.
    point->SetColorAndIntensity(1.0f, 0.5f, 0.0f, 2.0f);
    point->m_light.Update();
    ExpectVector(point->m_light.m_shaderVectors[0], 7.0f, 8.0f, 9.0f, 1.0f, "position");
    ExpectVector(point->m_light.m_shaderVectors[1], 2.0f, 1.0f, 0.0f, 1.0f, "colour");
    // Inner radius, 0, then 1 / (30 - 10) = 0.05, and 0.
    ExpectVector(point->m_light.m_shaderVectors[2], 10.0f, 0.0f, 0.05f, 0.0f, "attenuation");
    EXPECT_EQ(point->m_light.m_activation, Light::ActivationBoth);

    // A spot light with Hotspot 30 and Falloff 60, looking down -y from (0, 10, 0).
    auto* spot = MakeLight<SpotLightEntity, SpotLightEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddSingle(part, "Hotspot", 30.0f);
            doc.AddSingle(part, "Falloff", 60.0f);
            doc.AddSingle(part, "NearAttenuation", 2.0f);
            doc.AddSingle(part, "FarAttenuation", 12.0f);
            // The bytes are alpha, red, green, blue, so this is opaque red. No intensity is
            // recorded, and the expected (1, 0, 0) shows that it defaults to 1.
            doc.AddColor(part, "Color", 0xFFFF0000u);
            doc.AddEnum(part, "Activation", "Interior");
        },
        {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 10, 0, 1});
    const SpotLight& cone = spot->m_light;
    // A spot light carries a view of its own. The test stops here if it is missing, because the
    // checks below go through the pointer.
    ASSERT_NE(cone.m_view, nullptr);
    EXPECT_NEAR(cone.m_cosHotspot, std::cos(15.0f * Pi / 180.0f), 1e-6f);
    EXPECT_NEAR(cone.m_cosFalloff, std::cos(30.0f * Pi / 180.0f), 1e-6f);
    // The view spans the whole falloff cone, 60 degrees, while the cosines above use half angles.
    // An aspect ratio of 1 fits a round cone.
    EXPECT_NEAR(cone.m_view->GetFieldOfView(), 60.0f * Pi / 180.0f, 1e-6f);
    EXPECT_EQ(cone.m_view->GetAspectRatio(), 1.0f);
    spot->m_light.Update();
    ExpectVector(cone.m_shaderVectors[0], 0.0f, 10.0f, 0.0f, 1.0f, "spot position");
    ExpectVector(cone.m_shaderVectors[1], 1.0f, 0.0f, 0.0f, 1.0f, "spot colour");
    // Near distance, cosine of the half hotspot, 1 / (12 - 2) = 0.1, and the reciprocal of the
    // cosine span. That last value is negative, about -10, as the wider falloff angle has the
    // smaller cosine.
    ExpectVector(cone.m_shaderVectors[2], 2.0f, cone.m_cosHotspot, 0.1f, 1.0f / (cone.m_cosFalloff - cone.m_cosHotspot),
                 "spot cone");
    // The look direction is the third row of the record's matrix, with w = 0 because it is a
    // direction.
    ExpectVector(cone.m_shaderVectors[3], 0.0f, -1.0f, 0.0f, 0.0f, "spot look");
    EXPECT_EQ(cone.m_activation, Light::ActivationInterior);

    // A directional light without "Activation" is an exterior light pointing at its source.
    auto* sun = MakeLight<DirectionalLightEntity, DirectionalLightEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddSingle(part, "Intensity", 0.5f); },
        {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
    // Replaces the recorded intensity of 0.5 instead of multiplying it: the expected result is 3,
    // not 1.5.
    sun->SetColorAndIntensity(1.0f, 1.0f, 1.0f, 3.0f);
    sun->m_light.Update();
    EXPECT_EQ(sun->m_light.m_activation, Light::ActivationExterior);
    // The matrix looks down -y and the vector is its opposite, +y.
    ExpectVector(sun->m_light.m_shaderVectors[0], 0.0f, 1.0f, 0.0f, 0.0f, "towards the sun");
    ExpectVector(sun->m_light.m_shaderVectors[1], 3.0f, 3.0f, 3.0f, 1.0f);

    auto* keyFill = MakeLight<KeyFillLightEntity, KeyFillLightEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddEnum(part, "Activation", "Interior"); });
    // Key and fill are scaled separately and land in vectors 1 and 3: green times 2 and blue times
    // 0.5.
    keyFill->SetKeyColorAndIntensity(0.0f, 1.0f, 0.0f, 2.0f);
    keyFill->SetFillColorAndIntensity(0.0f, 0.0f, 1.0f, 0.5f);
    keyFill->m_light.Update();
    EXPECT_EQ(keyFill->m_light.m_activation, Light::ActivationExterior) << "key/fill lights are always exterior";
    ExpectVector(keyFill->m_light.m_shaderVectors[1], 0.0f, 2.0f, 0.0f, 1.0f, "key");
    ExpectVector(keyFill->m_light.m_shaderVectors[3], 0.0f, 0.0f, 0.5f, 1.0f, "fill");

    SceneManager& scene = SceneManager::Instance();
    // Four lights, while the interior and exterior counts add up to 5, because the point light,
    // active in both, is in both lists.
    EXPECT_EQ(scene.GetLightCount(), 4u);
    EXPECT_EQ(scene.GetInteriorLightCount(), 2u) << "point (both) and spot";
    EXPECT_EQ(scene.GetExteriorLightCount(), 3u) << "point, directional and key/fill";
}

// Absent radii, equal cone angles and an absent far distance give spans of 0 or less: the
// shaders get 0 rather than an infinite or negative reciprocal.
// Hanging on an attach point commits the proposed matrix of point and spot lights (their
// lights follow the attachment when they update); the others keep their matrix.
TEST_F(LightsTest, AnAttachPointUpdateCommitsTheProposedMatrix)
{
    auto* point = MakeLight<PointLightEntity, PointLightEntityData>(nullptr);
    auto* spot = MakeLight<SpotLightEntity, SpotLightEntityData>(nullptr);
    auto* sun = MakeLight<DirectionalLightEntity, DirectionalLightEntityData>(nullptr);
    Matrix proposed = Matrix::Identity;
    proposed.SetTranslationFromVector(MakeVector(3, 4, 5));
    for (LightEntity* light : std::initializer_list<LightEntity*>{point, spot, sun}) {
        // Proposing a matrix changes nothing by itself; it takes effect when the attach-point
        // update commits it.
        light->SetProposedWorldMatrix(proposed);
        // Called through Entity, so the class of the light decides what happens: the point and
        // spot lights commit, the directional light doesn't.
        static_cast<Entity*>(light)->UpdateFromAttachPoint(nullptr);
    }
    // The point light's position is correct at once, with no Update in between.
    ExpectVector(point->m_light.m_position, 3.0f, 4.0f, 5.0f, 1.0f, "point position");
    Matrix world;
    ExpectVector(point->GetWorldMatrix(world).GetTranslation(), 3.0f, 4.0f, 5.0f, 1.0f, "point world");
    ExpectVector(spot->GetWorldMatrix(world).GetTranslation(), 3.0f, 4.0f, 5.0f, 1.0f, "spot view");
    ExpectVector(sun->GetWorldMatrix(world).GetTranslation(), 0.0f, 0.0f, 0.0f, 1.0f, "directional unchanged");
}

TEST_F(LightsTest, DefaultRecordsGiveNoInfiniteReciprocals)
{
    // Neither record has fields or a matrix, so what is checked are the defaults of the data
    // classes.
    auto* point = MakeLight<PointLightEntity, PointLightEntityData>(nullptr);
    auto* spot = MakeLight<SpotLightEntity, SpotLightEntityData>(nullptr);
    point->m_light.Update();
    spot->m_light.Update();
    ExpectVector(point->m_light.m_shaderVectors[2], 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(spot->m_light.m_shaderVectors[2].x, 0.001f, 1e-7f) << "near is at least 0.001";
    EXPECT_EQ(spot->m_light.m_shaderVectors[2].z, 0.0f);
    // Hotspot and falloff are equal by default, so the cosine span is 0 and the reciprocal has to
    // be replaced by 0.
    EXPECT_EQ(spot->m_light.m_shaderVectors[2].w, 0.0f);
    // By default a light is cast on nothing, so a record has to name its receivers with
    // "CastLight".
    EXPECT_EQ(point->m_light.m_castLight, Light::CastLightNone);
}

TEST_F(LightsTest, EnablingFollowsTheFlagAndRegistersOnce)
{
    SceneManager& scene = SceneManager::Instance();
    auto* lamp = MakeLight<PointLightEntity, PointLightEntityData>(nullptr);
    // MakeLight already leaves the light enabled and listed once, which is the starting point for
    // the counts below.
    ASSERT_EQ(scene.GetLightCount(), 1u);
    lamp->Enable(true);
    EXPECT_EQ(scene.GetLightCount(), 1u) << "enabling an enabled light registers nothing";
    lamp->Enable(false);
    EXPECT_EQ(scene.GetLightCount(), 0u);
    // Disabling twice must not take the count below 0 or remove some other light.
    lamp->Enable(false);
    EXPECT_EQ(scene.GetLightCount(), 0u);
    lamp->Enable(true);
    EXPECT_EQ(scene.GetLightCount(), 1u);
    EXPECT_TRUE(lamp->IsEnabled());
    lamp->Uninitialize();
    EXPECT_EQ(scene.GetLightCount(), 0u);
    // The light has been uninitialised by hand, so it is dropped here; otherwise TearDown would
    // uninitialise it a second time.
    m_lights.clear();
}

TEST_F(LightsTest, TheTimeOfDayLightTakesItsOwnSlotInEveryReceiver)
{
    Receiver* a = AddReceiver("A", LightReceiverEntity::ReceiverModel);
    Receiver* b = AddReceiver("B", LightReceiverEntity::ReceiverCharacter);
    auto* sun = MakeLight<DirectionalLightEntity, DirectionalLightEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddEnum(part, "CastLight", "All"); });
    // Must be copied before MakeLevelInfo. Reading that record overwrites m_lastId before the
    // callback runs, so the level would otherwise name itself as its light.
    const std::string sunId = m_lastId;
    auto info = MakeLevelInfo(
        [&](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddGuid(part, "TimeOfDayLight", sunId); });
    ResetBlocks({a, b});
    sun->m_light.Update();
    for (Receiver* r : {a, b}) {
        // The light goes into the slot instead of the ring, so the ring stays empty even though
        // the light is cast on all families.
        EXPECT_EQ(r->m_instance.m_block.m_timeOfDayLight, &sun->m_light);
        EXPECT_EQ(r->m_instance.m_block.m_ringCount, 0);
    }
    EXPECT_EQ(SceneManager::Instance().GetTimeOfDayLight(), &sun->m_light);
    info->Uninitialize();
}

TEST_F(LightsTest, TheLevelInfoSetsTheAmbientAndTheCascades)
{
    // AmbientColor (0.2, 0.4, 0.6, 0.5) as bytes (51, 102, 153, 127.5 -> 128) with intensity 2.
    auto info = MakeLevelInfo([](DocumentWriter& doc, DocumentWriter::NodeId part) {
        // Bytes 0x33, 0x66 and 0x99 are 0.2, 0.4 and 0.6; times 2 that makes 0.4, 0.8 and 1.2.
        // Values above 1 aren't clamped, and the recorded alpha is dropped in favour of 1.
        doc.AddColor(part, "AmbientColor", 0x80336699u);
        doc.AddSingle(part, "AmbientIntensity", 2.0f);
        doc.AddSingleArray(part, "CascadeDistances", {10.0f, 20.0f, 40.0f, 80.0f});
        doc.AddSingle(part, "ShadowFadeDistance", 5.0f);
    });
    ExpectVector(info->m_ambientColor, 0.4f, 0.8f, 1.2f, 1.0f);
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), info.get());
    EXPECT_EQ(info->m_shadowSettings.m_cascadeDistances[3], 80.0f);
    EXPECT_EQ(info->m_shadowSettings.m_shadowFadeDistance, 5.0f);
    LightingBlock block;
    // Reset is what copies the current level's ambient into a block, so a block filled earlier
    // keeps its old value until it is reset.
    block.Reset();
    ExpectVector(block.m_ambientColor, 0.4f, 0.8f, 1.2f, 1.0f);

    info->Uninitialize();
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), nullptr);
    block.Reset();
    ExpectVector(block.m_ambientColor, 0.0f, 0.0f, 0.0f, 1.0f, "between levels");
    EXPECT_EQ(SceneManager::Instance().GetLevelTimeOfDayLight(), nullptr);
}

// The most recent level info is current; unloading an older one leaves it current.
TEST_F(LightsTest, UnloadingAnOlderLevelInfoKeepsTheCurrentOne)
{
    // The older level is blue and the newer one red, so a red component of 1 can come from the
    // newer level alone.
    auto older = MakeLevelInfo(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddColor(part, "AmbientColor", 0xFF0000FFu); });
    auto newer = MakeLevelInfo(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddColor(part, "AmbientColor", 0xFFFF0000u); });
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), newer.get());
    // Uninitialising may clear the current level just when it is the one being unloaded; clearing
    // it regardless would leave the newer level without its ambient.
    older->Uninitialize();
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), newer.get());
    LightingBlock block;
    block.Reset();
    EXPECT_EQ(block.m_ambientColor.x, 1.0f) << "the newer level's ambient stays";
    newer->Uninitialize();
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), nullptr);
}

TEST_F(LightsTest, TheLevelInfoSpawnsItsFogFromItsRecord)
{
    struct Case
    {
        const char* what;
        RecordFields fields;
        bool fog;
        float spacing;
        float size;
        Vector color;
        Vector wind;
    };
    // Fog is on unless the record turns it off: without keys there is white, windless fog with a
    // spacing of 375 and a size of 25.
    const Case cases[] = {
        {"no fog keys", nullptr, true, 375.0f, 25.0f, {1.0f, 1.0f, 1.0f, 1.0f}, Vector::ZeroVector},
        {"fog off", [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddBoolean(part, "FogEnabled", false); },
         false, 0.0f, 0.0f, Vector::ZeroVector, Vector::ZeroVector},
        {"fog keys",
         [](DocumentWriter& doc, DocumentWriter::NodeId part) {
             doc.AddSingle(part, "FogSpacing", 150.0f);
             doc.AddSingle(part, "FogSize", 4.0f);
             doc.AddSingle(part, "FogIntensity", 0.5f);
             // Alpha 128, red 255, green 128, blue 64, halved by the intensity to 64, 127.5, 64
             // and 32. Unlike in the ambient colour, the alpha is kept and scaled too.
             doc.AddColor(part, "FogColor", 0x80FF8040u);
             doc.AddVector3(part, "FogWind", 1.0f, 2.0f, 3.0f);
         },
         true,
         150.0f,
         4.0f,
         {127.5f / 255.0f, 64.0f / 255.0f, 32.0f / 255.0f, 64.0f / 255.0f},
         {1.0f, 2.0f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        auto info = MakeLevelInfo(c.fields);
        Effect* effect = EffectList::Instance().Find(info->m_fogEffect);
        // Stops the test on a mismatch, because the branch below dereferences the effect whenever
        // fog is expected.
        ASSERT_EQ(effect != nullptr, c.fog) << c.what;
        if (c.fog) {
            const auto* fog = static_cast<FogEffect*>(effect);
            EXPECT_EQ(fog->m_spacing, c.spacing) << c.what;
            EXPECT_EQ(fog->m_moteSize, c.size) << c.what;
            ExpectVector(fog->m_color, c.color.x, c.color.y, c.color.z, c.color.w, c.what);
            ExpectVector(fog->m_wind, c.wind.x, c.wind.y, c.wind.z, 0.0f, c.what);
            EXPECT_EQ(fog->m_texture, nullptr) << c.what << ": nothing of it is drawn";
        } else {
            // Handle 0 stands for no effect.
            EXPECT_EQ(info->m_fogEffect, 0);
        }
        info->Uninitialize();
        // The finished fog leaves the list at the end of the frame, so the next case starts
        // without it.
        EffectList::Instance().EndFrame();
    }
}

TEST_F(LightsTest, UnloadingTheLevelStopsItsFogWhichGoesAtTheNextEndOfFrame)
{
    EffectList& list = EffectList::Instance();
    auto info = MakeLevelInfo(nullptr);
    // Copied so that the effect can still be looked up once its level has been uninitialised.
    const int32_t handle = info->m_fogEffect;
    ASSERT_NE(list.Find(handle), nullptr);
    // Taken while the fog is alive, so it includes the fog's own entry; that is why the count is
    // expected to fall by one.
    const int32_t unculled = SceneManager::Instance().GetOctree().GetUnculledCount();
    info->Uninitialize();
    ASSERT_NE(list.Find(handle), nullptr);
    // Unloading merely marks the effect as finished. It stays in the list until EndFrame, which
    // frees its node and its octree entry.
    EXPECT_TRUE(list.Find(handle)->IsFinished());
    list.EndFrame();
    EXPECT_EQ(list.Find(handle), nullptr);
    EXPECT_EQ(list.GetNodesInUse(), 0);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetUnculledCount(), unculled - 1);

    // A full effect list: the level has no fog and loads as ever.
    int32_t filled = 0;
    // Fills the list with beams. The loop ends because each beam takes a node, and the check at
    // the end confirms that the number of successful spawns equals the capacity.
    while (list.GetNodesInUse() < EffectList::NodeCapacity)
        filled += list.SpawnBeam(Vector::ZeroVector, Vector::UnitX, 1.0f) != 0 ? 1 : 0;
    auto crowded = MakeLevelInfo(nullptr);
    EXPECT_EQ(crowded->m_fogEffect, 0);
    EXPECT_EQ(LevelInfoEntity::GetCurrent(), crowded.get());
    crowded->Uninitialize();
    EXPECT_EQ(filled, EffectList::NodeCapacity);
}

TEST_F(LightsTest, TheLevelsGravityMovesAFallingBody)
{
    namespace kit = platform::kit;
    // Half extents of 0.5, a box of side 1.
    kit::BoxShape* shape = kit::BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.05f);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
    kit::RigidBody* body = kit::RigidBody::Create(info);
    World()->AddEntity(body);
    // Gives back the creator's reference. The body keeps the shape for itself, so the local
    // pointer isn't used again.
    shape->RemoveReference();
    // A frame before any level exists shows that the later fall is due to the level's gravity and
    // not to a setting of the world.
    Frame();
    EXPECT_NEAR(body->GetPosition().y, 0.0f, 1e-5f) << "no gravity before the level";

    auto level = MakeLevelInfo(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddVector3(part, "Gravity", 0.0f, -9.0f, 0.0f); });
    EXPECT_EQ(level->m_gravity.y, -9.0f);
    // Thirty frames make one second, so a frame steps 1/30 s. The exact fall is 4.5, and the
    // bounds of 4 and 5 leave room for the error of stepping.
    for (int i = 0; i < 30; ++i)
        Frame();
    // About half of 9 x 1^2 after one second of steps.
    EXPECT_LT(body->GetPosition().y, -4.0f);
    EXPECT_GT(body->GetPosition().y, -5.0f);
    EXPECT_NEAR(body->GetPosition().x, 0.0f, 1e-4f);
    level->Uninitialize();
    // Taken out of the world before the test gives up its own reference, so the body doesn't stay
    // behind for later tests.
    World()->RemoveEntity(body);
    body->RemoveReference();
}

} // namespace
