/*
 * Runs placed entities that play animation trees and checks what a tick does: a controller passes
 * track values on to a node that records them, and an armament's clock stands still while the
 * camera cannot see it. The fixture writes small clips and trees, places each entity through the
 * usual start-up steps and takes them down in reverse. A node must be placed before its
 * controller, which is given the node's id.
 */
#include "tests/anim/ModelEntityTestSupport.h"

#include "engine/scene/View.h"
#include "gameplay/ArmamentEntity.h"
#include "gameplay/PlacementEntities.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace model_test;

// Logs the named-value calls a controller makes on it, as "operation name x y z"; the matrix
// call also moves it as any entity is moved.
class ValueRecorder final : public Entity {
public:
    // The logged words "second" and "third" are labels the expected strings depend on: the B
    // vector call writes "second" and the A vector call "third".
    void SetControlledFloat(const char* name, float value) override { Note("float", name, value, 0.0f, 0.0f); }
    void SetControlledVectorB(const char* name, float x, float y, float z) override { Note("second", name, x, y, z); }
    void SetControlledVectorA(const char* name, float x, float y, float z) override { Note("third", name, x, y, z); }
    // The translation is logged first, then the base call applies the matrix through the overrides
    // below. Without the base call m_proposed would not move and the accumulation checks would
    // fail.
    void SetControlledMatrix(const char* name, const Matrix& value) override
    {
        const Vector at = value.GetTranslation();
        Note("matrix", name, at.x, at.y, at.z);
        Entity::SetControlledMatrix(name, value);
    }
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_proposed;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposed = matrix; }
    // World and proposed matrix are the same here, so a change shows at once without a commit
    // step.
    Matrix& GetWorldMatrix(Matrix& out) const override { return GetProposedWorldMatrix(out); }

    std::vector<std::string> m_calls;
    Matrix m_proposed = Matrix::Identity;

private:
    // Values are rounded to two decimals, so small float errors do not break the exact string
    // comparison.
    void Note(const char* operation, const char* name, float x, float y, float z)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "%s %s %.2f %.2f %.2f", operation, name, x, y, z);
        m_calls.emplace_back(line);
    }
};

// Placed entities that play trees: controllers driving a node, armaments animated in view.
class PlacedAnimationTest : public ModelEntityFixture {
protected:
    // The newest entity goes first, so a controller leaves before the node it drives. The scene,
    // Uninitialize and ClearHandle all need the object alive, so pop_back, which destroys it,
    // comes last.
    void TearDown() override
    {
        while (!m_placed.empty()) {
            Entity* entity = m_placed.back().get();
            SceneManager::Instance().RemoveEntity(EntityHandle::Get(entity->GetEntityID()));
            entity->Uninitialize();
            EntityHandle::ClearHandle(entity->GetEntityID());
            m_placed.pop_back();
        }
        Renderer::ResetForTests();
        ModelEntityFixture::TearDown();
    }

    // Initialised, given a handle, added to the scene and post-initialised.
    template <typename T> T* Place(std::unique_ptr<T> entity, EntityData& record, const char* name)
    {
        // The id has to be set before the handle is registered under it further down.
        DynamicEntityID::MakeDynamic(record.m_id);
        std::snprintf(record.m_name, sizeof(record.m_name), "%s", name);
        entity->Initialize(record);
        SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), record.m_id));
        entity->PostInitialize(&record);
        T* placed = entity.get();
        // The raw pointer is taken before the move. From here m_placed owns the entity until
        // TearDown.
        m_placed.push_back(std::move(entity));
        return placed;
    }

    // A tree of one track: over one second the transform moves 10 along x, the float rises
    // by 4, a kind-1 vector by (8, 4, 0) and a kind-2 one by (0, 0, 4); a channel of kind 5
    // has no value.
    void* TrackTree()
    {
        AnimChannelWriter channels;
        AnimChannelWriter::TransformKey start;
        AnimChannelWriter::TransformKey end;
        end.m_translation = {10.0f, 0.0f, 0.0f, 0.0f};
        // Every channel runs from 0 to its end value in one second, so a tick of 0.25 gives a
        // quarter of it: 2.5 in x, 1 for Glow, (2, 1, 0) for Tint and (0, 0, 1) for Spin.
        channels.AddTransform("Transform", {{0.0f, start}, {1.0f, end}});
        channels.AddFloat("Glow", {{0.0f, 0.0f}, {1.0f, 4.0f}});
        channels.AddVector("Tint", {{0.0f, {0.0f, 0.0f, 0.0f, 0.0f}}, {1.0f, {8.0f, 4.0f, 0.0f, 0.0f}}}, 1);
        // The channel without a value sits between two that have one. If it were not skipped
        // properly, the log would show an extra call or a wrong Spin.
        channels.AddHeaderOnly(5, 0, "Odd");
        channels.AddVector("Spin", {{0.0f, {0.0f, 0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 4.0f, 0.0f}}}, 2);
        AddTrackClip("Track", channels);
        AnimTreeWriter w;
        w.Anim("Track.Anim", 0);
        w.Output(0);
        return AddTree("TrackTree", w);
    }

    ControllerEntity* AddController(const char* name, void* tree, const Entity* node, bool started)
    {
        ControllerEntityData record;
        record.m_animTreeAsset = tree;
        record.m_controlledNode = node->GetEntityID();
        record.m_startedByDefault = started ? 1 : 0;
        return Place(std::make_unique<ControllerEntity>(), record, name);
    }

    std::vector<std::unique_ptr<Entity>> m_placed;
};

TEST_F(PlacedAnimationTest, AControllerHandsEachTrackOutputToTheNodesOperationOfItsKind)
{
    void* tree = TrackTree();
    EntityData nodeRecord;
    ValueRecorder* node = Place(std::make_unique<ValueRecorder>(), nodeRecord, "Node");
    ControllerEntity* controller = AddController("Driver", tree, node, true);
    ASSERT_TRUE(controller->HasTreeInstance());
    ASSERT_TRUE(controller->IsEnabled());

    controller->Tick(0.25f);
    EXPECT_EQ(node->m_calls,
              (std::vector<std::string>{"matrix Transform 2.50 0.00 0.00", "float Glow 1.00 0.00 0.00",
                                        "third Tint 2.00 1.00 0.00", "second Spin 0.00 0.00 1.00"}))
        << "in output order; kind 1 to the third operation, kind 2 to the second";
    // The matrix handed over is the step since the last tick, not the whole track position: 2.5 +
    // 2.5 = 5. Applying the position itself would give 2.5 + 5 = 7.5.
    controller->Tick(0.25f);
    EXPECT_NEAR(node->m_proposed.GetTranslation().x, 5.0f, 1e-3f) << "each step's change is applied";

    // Restart puts the node back where it was at start-up; the tree begins again.
    controller->Restart(EntityHandle::Get(controller->GetEntityID()));
    EXPECT_NEAR(node->m_proposed.GetTranslation().x, 0.0f, 1e-6f);
    // The tree starts from its beginning again, so one tick moves the node by 2.5 from its
    // start-up place.
    controller->Tick(0.25f);
    EXPECT_NEAR(node->m_proposed.GetTranslation().x, 2.5f, 1e-2f);

    // One not started by default hands nothing until its Restart.
    EntityData idleRecord;
    ValueRecorder* idle = Place(std::make_unique<ValueRecorder>(), idleRecord, "Idle");
    ControllerEntity* waiting = AddController("Waiting", tree, idle, false);
    EXPECT_FALSE(waiting->IsEnabled());
    waiting->Tick(0.25f);
    EXPECT_TRUE(idle->m_calls.empty());
    waiting->Restart(EntityHandle::Get(waiting->GetEntityID()));
    waiting->Tick(0.25f);
    EXPECT_EQ(idle->m_calls.size(), 4u);
}

TEST_F(PlacedAnimationTest, AnArmamentOutOfViewKeepsItsAnimationFrozenUntilSeen)
{
    // The main view is shared, so it is reset before this test sets its own far plane and camera.
    Renderer::ResetForTests();
    View& view = Renderer::Instance().GetMainView();
    view.SetFar(1000.0f);
    // The camera keeps its orientation and moves along z. At z = 10 the model lies behind it, at z
    // = -10 in front and well within the far plane of 1000.
    auto look = [&view](float z) {
        Matrix camera = Matrix::Identity;
        camera.SetTranslationFromVector(Vector(0.0f, 0.0f, z, 1.0f));
        view.SetCameraMatrix(camera);
    };
    AssetHandle model = ChainModel({"bone0", "bone1", "bone2"});
    void* tree = nullptr;
    {
        // The clip lasts 2 seconds, longer than the 1.25 seconds of ticks in a case, so a clock
        // that wrongly kept running would show as a larger time.
        ClipSpec spec = Lasting(2.0f);
        AddClip("TurnClip", spec);
        AnimTreeWriter w;
        w.Anim("TurnClip.Anim", 0);
        w.Output(0);
        tree = AddTree("Turn", w);
    }
    struct Case
    {
        const char* name;
        bool armor;
    };
    for (const Case& c : {Case{"Armament", false}, Case{"Armor", true}}) {
        SCOPED_TRACE(c.name);
        ArmorEntityData armorRecord;
        ArmamentEntityData armamentRecord;
        // The base reference lets one set of assignments fill either record. The right derived
        // record is then passed on whole.
        ArmamentEntityData& record = c.armor ? armorRecord : armamentRecord;
        record.m_modelAsset = model;
        record.m_animTreeAsset = tree;
        record.m_beginAnimated = 1;
        ArmamentEntity* armament =
            c.armor ? AddModel<ArmorEntity>(armorRecord, c.name) : AddModel<ArmamentEntity>(armamentRecord, c.name);
        ASSERT_TRUE(armament->IsAnimTreePlaying());
        const float start = armament->GetAnimTreeCurrentTime();

        look(10.0f);
        for (int i = 0; i < 4; ++i)
            armament->Tick(0.25f);
        EXPECT_FLOAT_EQ(armament->GetAnimTreeCurrentTime(), start) << "behind the camera";

        look(-10.0f);
        // The time spent out of view is not made up: after four hidden ticks the clock advances by
        // this tick's 0.25, not by 1.25.
        armament->Tick(0.25f);
        EXPECT_NEAR(armament->GetAnimTreeCurrentTime(), start + 0.25f, 1e-4f) << "on from where it stopped";
    }
}

} // namespace
