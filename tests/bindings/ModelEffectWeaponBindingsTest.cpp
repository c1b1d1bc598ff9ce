/*
 * Calls the bound classes for models, effects, weapons, lights, tuning values and script entities
 * from Lua, compares the answers as text, and finally sweeps their members with bad arguments. The
 * fixture places real entities in the scene and pushes plain pointers to them as globals, so a
 * script's write lands in the engine object and the C++ side can check it. A counting allocator
 * sits under the script values to show that the collector gives them back. The module opener must
 * be set before the base SetUp, and the allocator must stay until the script state is closed.
 */
#include "BindingTestSupport.h"

#include "tests/gameplay/ProjectileTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "bindings/ScriptValues.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "gameplay/ArmamentEntity.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/PlacementEntities.h"
#include "physics/CollisionEntity.h"
#include "render/BeamEffect.h"
#include "render/LightEntities.h"
#include "render/LightEntityData.h"
#include "render/TrailEffect.h"
#include "script/ScriptEntity.h"
#include "script/ScriptedAnimatedModelEntity.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the records script values take and give back.
class ModelEffectWeaponBindingsCountingAllocator : public ScriptValueAllocator {
public:
    // Taken and returned records are counted apart, not as one balance, so a test can check both
    // how many a script made and that none is left.
    void* Allocate(size_t size) override
    {
        ++m_allocated;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        ++m_freed;
        std::free(block);
    }
    int m_allocated = 0;
    int m_freed = 0;
};

// The module "Engine" over a scene of the projectile fixture: a manager "Weapons" with a
// linear type "Gun" (one projectile, two barrels) and a hitscan type "Ray", hulls, a craft,
// and entities of the other bound classes placed as the level would place them. Globals:
// mgr, gun (the Gun type record), and a handle and object per entity.
class ModelEffectWeaponBindingsTest : public ProjectileTest {
protected:
    // Nothing here initialises the script manager, yet L() is used right after the base SetUp; the
    // opener therefore has to be in place before that call.
    void SetUp() override
    {
        Scripts().SetModuleOpener(&luaopen_Engine);
        ProjectileTest::SetUp();
        // The allocator is a global setting and m_values dies with the fixture, so the old one is
        // kept for TearDown to put back.
        m_previousAllocator = SetScriptValueAllocator(&m_values);

        // One projectile makes a second shot reuse the first, and two attachments limit how many
        // barrels can fire; the firing test counts on both numbers.
        ProjectileTypeDesc gun = LinearType("Gun", 1);
        gun.m_numBoneAttachments = 2;
        ProjectileTypeDesc ray = LinearType("Ray");
        ray.m_simulationType = ProjectileSimulationType_Hitscan;
        // The range shows in the firing test: a shot from z -100 that hits nothing ends at z -50.
        ray.m_MaxTravelDistance = 50.0f;
        m_manager = AddManager("Weapons", {gun, ray});
        SetGlobalObject("mgr", m_manager, "ProjectileManagerEntity *");
        // Scripts get the manager's own record, not a copy, hence the const_cast. Gun is type 0
        // and Ray type 1, in the order given to AddManager.
        SetGlobalObject("gun", const_cast<ProjectileTypeDesc*>(m_manager->GetType(0)), "ProjectileTypeDesc *");

        // Hull and Other share one position on purpose, to give the facing test a zero direction;
        // Far stands 30 away for its distance limits.
        m_hull = AddHull("Hull", Vector(0.0f, 0.0f, 0.0f, 1.0f), 1, false);
        m_other = AddHull("Other", Vector(0.0f, 0.0f, 0.0f, 1.0f), 1, false);
        m_far = AddHull("Far", Vector(0.0f, 0.0f, 30.0f, 1.0f), 1, false);
        for (const auto& [name, model] :
             {std::pair{"hull", m_hull}, std::pair{"other", m_other}, std::pair{"far", m_far}}) {
            // Both forms are needed: methods are called on the object (hull), while calls such as
            // AttachObject take the entity as a handle (otherHandle).
            SetGlobalObject(name, model, "ModelEntity *");
            SetGlobalObject((std::string(name) + "Handle").c_str(), EntityHandle::Get(model->GetEntityID()),
                            "EntityHandle *");
        }
    }

    // The order matters: closing the state frees the remaining script values, and these have to go
    // back through the allocator that made them, so the old allocator returns only afterwards. The
    // entities go later still, because globals of the state point to them.
    void TearDown() override
    {
        Scripts().Shutdown();
        SetScriptValueAllocator(m_previousAllocator);
        ProjectileTest::TearDown();
        Scripts().SetModuleOpener(nullptr);
    }

    // Initialises the entity from the record under a new dynamic id and adds it to the scene.
    template <typename T> T* Place(std::unique_ptr<T> entity, EntityData& data)
    {
        // The id is made before anything reads the record, since Initialize and Register must both
        // see the same one.
        DynamicEntityID::MakeDynamic(data.m_id);
        entity->Initialize(data);
        // The entity is registered and in the scene before PostInitialize, so its handle already
        // resolves during that step.
        SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), data.m_id));
        entity->PostInitialize(&data);
        // The plain pointer is taken before the move, which leaves the unique_ptr empty.
        // m_entities owns the entity from then on; callers only borrow it.
        T* placed = entity.get();
        m_entities.push_back(std::move(entity));
        return placed;
    }

    // The pointers serve as identities for DestroyCopiesSince, which compares them and never reads
    // through them. An entry may be null where a handle holds no entity.
    static std::vector<const Entity*> SceneEntities()
    {
        std::vector<const Entity*> entities;
        for (int32_t i = 0; i < SceneManager::Instance().GetEntityCount(); ++i)
            entities.push_back(SceneManager::Instance().GetEntityHandleByIndex(i)->GetEntity());
        return entities;
    }

    // Copies that CopyInstanceAndInit added to the scene since: nothing else owns them.
    static void DestroyCopiesSince(const std::vector<const Entity*>& before)
    {
        SceneManager& scene = SceneManager::Instance();
        // Runs from the end, so that taking an entry out doesn't shift one that is still to be
        // visited.
        for (int32_t i = scene.GetEntityCount() - 1; i >= 0; --i) {
            EntityHandle* handle = scene.GetEntityHandleByIndex(i);
            Entity* copy = handle->GetEntity();
            // Keeps what was there before the snapshot and passes over handles without an entity.
            if (copy == nullptr || std::find(before.begin(), before.end(), copy) != before.end())
                continue;
            // The entity leaves the scene while its handle still resolves, and the handle is
            // cleared before the delete so that nobody can reach freed memory through it. The id
            // is read from the entity, so the delete has to come last.
            scene.RemoveEntity(handle);
            copy->Uninitialize();
            EntityHandle::ClearHandle(copy->GetEntityID());
            delete copy;
        }
    }

    // The pointer travels as void*, so the type text alone tells the script side what it is. It
    // must be written as the bindings spell it, with the space and star, as in "ModelEntity *".
    void SetGlobalObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }
    std::string Eval(const std::string& expression, const std::string& prelude = "")
    {
        return LuaEval(L(), expression, prelude);
    }
    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }

    ModelEffectWeaponBindingsCountingAllocator m_values;
    ScriptValueAllocator* m_previousAllocator = nullptr;
    ProjectileManagerEntity* m_manager = nullptr;
    ModelEntity* m_hull = nullptr;
    ModelEntity* m_other = nullptr;
    ModelEntity* m_far = nullptr;
};

// The fields have fixed room: m_Name keeps 31 of 40 characters and m_boneName 63 of 70. The second
// row writes through one attachment and reads through a newly fetched one, so the 63 also shows
// that both are the same record.
TEST_F(ModelEffectWeaponBindingsTest, TypeRecordsAreTheManagersOwnAndTruncateTheirTexts)
{
    // With two attachments only the indices 0 and 1 are valid; -1, 2, 4 and 2^31 answer nil. The
    // later rows build on each other: the name is set back to 'Gun' before the damage is looked
    // up, and that lookup ignores case.
    ExpectCases({
        {"(function() gun.m_Name = string.rep('n', 40) return #gun.m_Name end)()", "31"},
        {"(function() local b = gun:GetBoneAttachment(1) b.m_boneName = string.rep('b', 70) "
         "return #gun:GetBoneAttachment(1).m_boneName, b.m_attachmentIndex end)()",
         "63 -1"},
        {"gun:GetNumBoneAttachments(), gun:GetBoneAttachment(-1), gun:GetBoneAttachment(2), "
         "gun:GetBoneAttachment(4), gun:GetBoneAttachment(2^31)",
         "2 nil nil nil nil"},
        // A changed damage shows in the manager's answer at once.
        {"(function() gun.m_Name = 'Gun' gun.m_BaseDamage = 25 return mgr:GetProjectileDamage('gun') end)()", "25"},
        {"(function() gun.m_Name = nil return gun.m_Name, mgr:GetProjectileTypeIndex('Gun') end)()", " -1"},
    });
    EXPECT_STREQ(m_manager->GetType(0)->m_Name, "");
    // Clearing the name afterwards leaves the other fields alone: the damage is still the 25 that
    // the script wrote.
    EXPECT_EQ(m_manager->GetType(0)->m_BaseDamage, 25.0f);
}

TEST_F(ModelEffectWeaponBindingsTest, TheBonePerTargetFlagIsAnOpaqueCopy)
{
    // Set from C++ because a script has no value of its own to write here: true and nil are both
    // refused, and only a copy read from such a field is accepted.
    const_cast<ProjectileTypeDesc*>(m_manager->GetType(0))->m_bBonePerTarget = 1;
    ExpectCases({
        {"(function() local a, b = gun.m_bBonePerTarget, gun.m_bBonePerTarget return rawequal(a, b), "
         "swig_type(a) end)()",
         "false BOOL *"},
        {"(function() gun.m_bBonePerTarget = gun.m_bBonePerTarget return mgr:IsProjectileMultiTarget('Gun') end)()",
         "true"},
        {"(function() gun.m_bBonePerTarget = true end)()",
         "error: Error in m_bBonePerTarget (arg 2), expected 'BOOL *' got 'boolean'"},
        {"(function() gun.m_bBonePerTarget = nil end)()",
         "error: Error in m_bBonePerTarget (arg 2), expected 'BOOL *' got 'nil'"},
    });
    // Writing the field's own copy back keeps the 1, and the two refused writes left it untouched.
    EXPECT_EQ(m_manager->GetType(0)->m_bBonePerTarget, 1);

    // Every copy goes at the next collection, and the script heap is as it was.
    Scripts().CollectAllGarbage();
    // The heap is looked up by name and may not exist; then only the allocator's counts are
    // compared. The level is taken after a full collection, so leftovers of the rows above don't
    // blur it.
    NamedHeap* heap = NamedHeapManager::Instance().FindHeap("Lua");
    const int32_t before = heap != nullptr ? heap->GetUsedBytes() : 0;
    const int allocated = m_values.m_allocated;
    // Each read makes one new record, and the loop's local drops it at once, so 10000 passes must
    // add exactly 10000 to the count.
    ASSERT_EQ(Eval("(function() for i = 1, 10000 do local f = gun.m_bBonePerTarget end end)()"), "");
    Scripts().CollectAllGarbage();
    EXPECT_EQ(m_values.m_allocated - allocated, 10000);
    // Compares totals since SetUp, not just the loop's share, so this test must not keep a script
    // value in a global before this point.
    EXPECT_EQ(m_values.m_freed, m_values.m_allocated);
    if (heap != nullptr) {
        EXPECT_EQ(heap->GetUsedBytes(), before);
    }
}

TEST_F(ModelEffectWeaponBindingsTest, TheManagerFiresAndAnswersForItsTypes)
{
    // The global will point at this local matrix, so it is good only while the test body runs.
    const Matrix muzzle = MuzzleAt(Vector(0.0f, 0.0f, -100.0f, 1.0f));
    ASSERT_TRUE(PushEngineObject(L(), const_cast<Matrix*>(&muzzle), "Matrix *"));
    lua_setglobal(L(), "muzzle");
    // An unknown type answers 0 as speed and 15 as target filter, while the hitscan type has the
    // speed -1. Type names are found without regard to case: 'rAY' gives index 1.
    ExpectCases({
        {"mgr:GetProjectileMuzzleSpeed('Ray'), mgr:GetProjectileMuzzleSpeed('None'), "
         "mgr:GetProjectileTargetFilterType('None'), mgr:GetProjectileTypeIndex('rAY')",
         "-1 0 15 1"},
        // The only projectile of Gun flies; the next shot recycles it and answers false.
        {"mgr:FireProjectile('Gun', muzzle, 0), mgr:FireProjectile('Gun', muzzle, 0, nil, nil, nil, 0)", "true false"},
        // A hitscan shot writes where it ended (its range here) into the vector; nil fires the same.
        {"(function() local v = Engine.Vector() local ok = mgr:FireProjectile('Ray', muzzle, 0, nil, v) "
         "return ok, v:GetZ(), mgr:FireProjectile('Ray', muzzle, 0, nil, nil) end)()",
         "true -50 true"},
        // Without a live owner nothing fires.
        {"mgr:FireWeapon('Gun', nil, 1), mgr:FireWeapon_MultiTarget('Gun', nil, hullHandle)", "0 0"},
        {"mgr:SetFireEffectToTrackEntity('Gun', hullHandle, 'bone'), mgr:PlayOngoingFireSound('None', nil)", "false 0"},
        {"mgr:FireWeapon('Gun')",
         "error: Wrong arguments for overloaded function 'ProjectileManagerEntity_FireWeapon'\n  Possible C/C++ "
         "prototypes are:\n"
         "    FireWeapon(ProjectileManagerEntity *,char const *,EntityHandle *,int,Vector *,EntityHandle *,float)\n"
         "    FireWeapon(ProjectileManagerEntity *,char const *,EntityHandle *,int,Vector *,EntityHandle *)\n"
         "    FireWeapon(ProjectileManagerEntity *,char const *,EntityHandle *,int,Vector *)\n"
         "    FireWeapon(ProjectileManagerEntity *,char const *,EntityHandle *,int)\n"},
    });
    // Barrels go one per target: three targets on the two barrels fire two, nil targets one.
    FlightCharacterEntity* craft = AddShooter();
    // The craft is the live owner that the FireWeapon rows above lacked; with nil they fired 0.
    SetGlobalObject("craftHandle", EntityHandle::Get(craft->GetEntityID()), "EntityHandle *");
    EXPECT_EQ(Eval("mgr:FireWeapon_MultiTarget('Gun', craftHandle, hullHandle, otherHandle, farHandle), "
                   "mgr:FireWeapon_MultiTarget('Gun', craftHandle, nil, nil), mgr:FireWeapon('Gun', craftHandle, 1)"),
              "2 1 2");

    // Gun has a single projectile, so whichever shot came last, this is the one record they all
    // reuse.
    const Projectile* shot = Newest(m_manager, 0);
    ASSERT_NE(shot, nullptr);
    SetGlobalObject("shot", const_cast<Projectile*>(shot), "Projectile *");
    // The shot carries its own damage beside the type's: both start at 10, and the script then
    // changes only the shot's to 4.
    ExpectCases({
        {"shot:IsActive(), shot.m_adjustedDamage, shot.m_pProjectileDesc.m_BaseDamage, swig_type(shot.m_pOwner)",
         "true 10 10 EntityHandle *"},
        {"(function() shot.m_adjustedDamage = 4 shot.m_pOwner = hullHandle return shot.m_adjustedDamage end)()", "4"},
    });
    // Read from the C++ side to show that the script wrote into the projectile itself. The owner
    // is compared by address, as an entity has one handle.
    EXPECT_EQ(shot->m_adjustedDamage, 4.0f);
    EXPECT_EQ(shot->m_pOwner, EntityHandle::Get(m_hull->GetEntityID()));
}

TEST_F(ModelEffectWeaponBindingsTest, ModelsAttachFaceAndKeepTheirGravity)
{
    FlightCharacterEntity* craft = AddShooter();
    // Pushed as a ModelEntity, so the gravity calls below go through the base class's bindings
    // although the object is a craft.
    SetGlobalObject("craft", craft, "ModelEntity *");
    // A zero direction makes the cosine 0 and the angle about 1.571, so a limit of 1.5 fails and
    // 1.6 passes. Far is 30 from the hull: a distance limit of 10 refuses it, 40 lets it through,
    // and without one only the angle counts. The velocity vector starts at 1, 1, 1, so reading 0
    // shows that the call wrote to it.
    ExpectCases({
        {"hull:AttachObject(otherHandle, nil, nil), hull:AttachObject(otherHandle, 'x', 'y'), "
         "Engine.CastToEntity(otherHandle):isAttachedToParent()",
         "true false true"},
        {"hull:DetachObject(otherHandle), hull:DetachObject(otherHandle), hull:DetachObject(nil), "
         "Engine.CastToEntity(otherHandle):isAttachedToParent()",
         "true false false false"},
        // Coinciding centres: the direction is zero, the angle a quarter turn.
        {"other:IsFacingMe(hull, 1.5), other:IsFacingMe(hull, 1.6), other:IsFacingMe(nil, 4)", "false true false"},
        {"far:IsFacingMe(hull, 0.1), far:IsFacingMe(hull, 0.1, 10), far:IsFacingMe(hull, 0.1, 40)", "true false true"},
        {"(function() local g = Engine.Vector(0, -3, 0) craft:SetGravity(g) local out = Engine.Vector() "
         "craft:GetGravity(out) return out:GetY() end)()",
         "-3"},
        {"(function() local v = Engine.Vector(1, 1, 1) hull:GetLinearVelocity(v) hull:GetLinearVelocity(nil) "
         "return hull:GetMass(), v:GetX(), hull:GetBoundingBox(nil, nil) end)()",
         "0 0 0"},
        {"(function() local m = hull:GetBoneLocalMatrix('any', 1) local t = Engine.Vector() m:GetRight(t) "
         "return t:GetX(), t:GetY() end)()",
         "1 0"},
        {"hull:SetColor0()",
         "error: Wrong arguments for overloaded function 'ModelEntity_SetColor0'\n  Possible C/C++ prototypes are:\n"
         "    SetColor0(ModelEntity *,float,float,float,float)\n    SetColor0(ModelEntity *,float,float,float)\n"},
        // The forms differ in count: each is called untested and refuses a bad argument itself.
        {"hull:SetLinearVelocity(nil)", "error: Error in SetLinearVelocity (arg 2), expected 'Vector' got 'nil'"},
        {"hull:SetLinearVelocity(1, 2)",
         "error: Wrong arguments for overloaded function 'ModelEntity_SetLinearVelocity'\n  Possible C/C++ prototypes "
         "are:\n    SetLinearVelocity(ModelEntity *,Vector)\n    SetLinearVelocity(ModelEntity *,float,float,float)\n"},
    });
    // The craft itself holds the value, so the vector was not just handed back by the script side.
    EXPECT_EQ(craft->GetGravity().y, -3.0f);
}

// With a default record the model has no animation tree, and its getters must still answer: -1 for
// numbers and times, false for a flag, nil for a string.
TEST_F(ModelEffectWeaponBindingsTest, AnAnimatedModelWithoutATreeGivesItsPresets)
{
    AnimatedModelEntityData data;
    auto* model = Place(std::make_unique<AnimatedModelEntity>(), data);
    SetGlobalObject("model", model, "AnimatedModelEntity *");
    // The playing flag works without a tree too. Pause clears it, and both setting a value and
    // ResetAnimTree raise it again, which gives false, true, true. Rows with nil check that the
    // setters and the descriptor call accept it.
    ExpectCases({
        {"model:GetAnimTreeInt('x'), model:GetAnimTreeFloat('x'), model:GetAnimTreeBool(nil), "
         "model:GetAnimTreeString('x'), model:GetAnimTreeDuration(), model:GetAnimTreeCurrentTime()",
         "-1 -1 false nil -1 -1"},
        // Nothing knows the name: the zero vector and the identity.
        {"(function() local v = model:GetAnimTreeVector('x') local m = model:GetAnimTreeMatrix(nil) "
         "local r, u = Engine.Vector(), Engine.Vector() m:GetRight(r) m:GetUp(u) "
         "return v:GetX(), v:GetY(), r:GetX(), u:GetY(), u:GetX() end)()",
         "0 0 1 1 0"},
        {"(function() local d = Engine.Matrix() return model:GetAnimTreeDeltaFrame(0, 1, d) end)()", "false"},
        {"(function() model:Pause() local paused = model:IsAnimTreePlaying() model:SetAnimTreeFloat('x', 1) "
         "local set = model:IsAnimTreePlaying() model:Pause() model:ResetAnimTree() "
         "return paused, set, model:IsAnimTreePlaying() end)()",
         "false true true"},
        {"model:CreateLookAtIKDesc('Root_Yaw'), model:SetLookAtIKLimitAxisRotateBoneIndex(nil, 'Root_Yaw')", "nil"},
        {"(function() model:SetPhysicsRootBone(string.rep('r', 70)) model:SetAnimTreeVector('x', nil) "
         "model:SetAnimTreeMatrix('x', nil) end)()",
         ""},
        {"model:CopyInstanceAndInit(true, true, true)",
         "error: Wrong arguments for overloaded function 'AnimatedModelEntity_CopyInstanceAndInit'\n  Possible "
         "C/C++ prototypes are:\n    CopyInstanceAndInit(AnimatedModelEntity const *,bool,bool)\n"
         "    CopyInstanceAndInit(AnimatedModelEntity const *,bool)\n    CopyInstanceAndInit(AnimatedModelEntity const "
         "*)\n"},
    });
    // The bone name is cut to the first 23 of the 70 characters given.
    EXPECT_EQ(std::string(model->GetPhysicsRootBone()), std::string(23, 'r'));
}

TEST_F(ModelEffectWeaponBindingsTest, EmittersStopTheirEffectBeforeTheyStartAnother)
{
    ParticleEmitterEntityData data;
    data.m_emitterAsset = EmptySystem();
    // Enabled at start, so that placing the emitter already starts an effect for the test to stop.
    data.m_enabledAtStart = 1;
    auto* emitter = Place(std::make_unique<ParticleEmitterEntity>(), data);
    SetGlobalObject("emitter", emitter, "ParticleEmitterEntity *");
    GravityEntityData gravityData;
    SetGlobalObject("gravity", Place(std::make_unique<GravityEntity>(), gravityData), "GravityEntity *");

    // The effect list numbers from 1, so the first effect, started at placing, is one the
    // emitter can stop.
    const int32_t first = emitter->GetEffect();
    // Holds only while nothing earlier in the test or its SetUp spawns an effect, as that would
    // take number 1.
    EXPECT_EQ(first, 1);
    // An ASSERT, because the checks below compare effect numbers and mean nothing if the emitter
    // isn't running again.
    ASSERT_EQ(Eval("(function() emitter:Stop() local off = emitter:IsEmitterOn() emitter:Start() "
                   "return off, emitter:IsEmitterOn() end)()"),
              "false true");
    // A stopped effect may still be listed as finished or be gone from the list already; both
    // count as stopped.
    EXPECT_TRUE(EffectList::Instance().Find(first) == nullptr || EffectList::Instance().Find(first)->IsFinished());
    const int32_t second = emitter->GetEffect();
    // Start on a running emitter: it has to get a new effect number, and the old effect must not
    // play on beside it.
    ASSERT_EQ(Eval("(function() emitter:Start() end)()"), "");
    EXPECT_NE(emitter->GetEffect(), second);
    EXPECT_TRUE(EffectList::Instance().Find(second) == nullptr || EffectList::Instance().Find(second)->IsFinished())
        << "the running effect is stopped, not orphaned";
    // TurnOff also disables the emitter, and the setters in the next row must not switch it on
    // again. The gravity entity takes a negative strength as it is.
    ExpectCases({
        {"(function() emitter:TurnOff(5) return emitter:IsEmitterOn(), emitter:IsEnabled() end)()", "false false"},
        {"(function() emitter:SetTrackingData(nil, nil) emitter:SetObjectAlpha(0.5) "
         "emitter:SetGravity(Engine.Vector(0, -1, 0)) return emitter:IsEmitterOn() end)()",
         "false"},
        {"(function() gravity:SetGravity(-3) gravity:SetOrbitalRadius(7) return gravity:GetGravity(), "
         "gravity:GetOrbitalRadius() end)()",
         "-3 7"},
        {"emitter:SetGravity(nil)", "error: Error in SetGravity (arg 2), expected 'Vector' got 'nil'"},
    });
}

TEST_F(ModelEffectWeaponBindingsTest, LightsAndTuningsTakeAndGiveTheirValues)
{
    KeyFillLightEntityData keyData;
    auto* keyFill = Place(std::make_unique<KeyFillLightEntity>(), keyData);
    PointLightEntityData pointData;
    auto* point = Place(std::make_unique<PointLightEntity>(), pointData);
    SetGlobalObject("keyFill", keyFill, "KeyFillLightEntity *");
    SetGlobalObject("point", point, "PointLightEntity *");
    // The tuning entities are plain locals that never enter the scene. They have to outlive the
    // script calls, since the globals point straight at them.
    CharacterTuningEntity first;
    CharacterTuningEntity second;
    // The result is used at once, so constructing the entity has to be enough to create BaseSpeed
    // under its key path. Each entity has its own path, which is why 12.5 and 3 can stand side by
    // side under one name.
    GetRegistry().FindValue(first.GetKeyPath(), "BaseSpeed")->SetFloat(12.5f);
    GetRegistry().FindValue(second.GetKeyPath(), "BaseSpeed")->SetFloat(3.0f);
    SetGlobalObject("first", &first, "CharacterTuningEntity *");
    SetGlobalObject("second", &second, "CharacterTuningEntity *");

    // The fill is set last and with another intensity, so writing it into the key record would
    // turn the 3 checked below into 4.
    ASSERT_EQ(Eval("(function() point:SetColorAndIntensity(1, 0, 0, 2) keyFill:SetKeyColorAndIntensity(0, 1, 0, 3) "
                   "keyFill:SetFillColorAndIntensity(0, 0, 1, 4) end)()"),
              "");
    const Light& pointLight = point->GetLight();
    EXPECT_EQ(pointLight.m_color[0], 1.0f);
    EXPECT_EQ(pointLight.m_color[1], 0.0f);
    EXPECT_EQ(pointLight.m_intensity, 2.0f);
    EXPECT_EQ(keyFill->GetLight().m_intensity, 3.0f) << "the key record keeps its values after the fill setter";

    // A value is not converted to another type: BaseSpeed holds the float 12.5, yet read as an int
    // it gives 0 and not 12, and read as a string it gives nil.
    ExpectCases({
        {"first:GetTuningVarFloat('BaseSpeed'), second:GetTuningVarFloat('BaseSpeed')", "12.5 3"},
        {"first:GetTuningVarHandle('NoSuchValue'), swig_type(first:GetTuningVarHandle('BaseSpeed'))",
         "nil RegistryHandle *"},
        {"Engine.GetRegistryHandleFloat(first:GetTuningVarHandle('BaseSpeed'))", "12.5"},
        // Missing values and values of another type give the neutral answers.
        {"first:GetTuningVarInt('NoSuchValue'), first:GetTuningVarBool('NoSuchValue'), "
         "first:GetTuningVarString('BaseSpeed'), first:GetTuningVarInt('BaseSpeed'), "
         "first:GetTuningVarVector('BaseSpeed'):GetX(), first:GetTuningVarString(nil)",
         "0 false nil 0 0 nil"},
    });
}

TEST_F(ModelEffectWeaponBindingsTest, ArmourAndScriptEntitiesAnswerForThemselves)
{
    ArmorEntityData armorData;
    auto* armor = Place(std::make_unique<ArmorEntity>(), armorData);
    ScriptEntityData scriptData;
    auto* script = Place(std::make_unique<ScriptEntity>(), scriptData);
    EntityData scriptedData;
    auto* scripted = Place(std::make_unique<ScriptedAnimatedModelEntity>(), scriptedData);
    ASSERT_TRUE(PushEngineObject(L(), armor, "ArmorEntity *"));
    lua_setglobal(L(), "armor");
    SetGlobalObject("script", script, "ScriptEntity *");
    SetGlobalObject("scripted", scripted, "ScriptedAnimatedModelEntity *");
    SetGlobalObject("scriptedHandle", EntityHandle::Get(scripted->GetEntityID()), "EntityHandle *");

    // The armour is switched off through its object and then asked again through the scene by its
    // id, so both ways must reach the same entity. Physics is a separate switch and can be on
    // while the entity is disabled. The last cast gives nil because a ScriptedAnimatedModelEntity
    // is no ScriptEntity.
    ExpectCases({
        {"(function() armor:Enable(false) return armor:IsEnabled(), Engine.CastToEntity(Engine.GetSceneManager()"
         ":GetEntity(armor:GetEntityID())):IsEnabled() end)()",
         "false false"},
        {"(function() armor:EnablePhysics(true) armor:SnapRigidBodyToMatrix() return armor:IsPhysicsEnabled() end)()",
         "true"},
        {"script:GetStateMachine(), scripted:GetStateMachine()", "nil nil"},
        {"scripted:TransmitApplyDamageToOwner(10.0, nil)", ""},
        {"scripted:TransmitFireWeapon(1, scriptedHandle)", ""},
        {"scripted:TransmitFireWeapon('one', scriptedHandle)",
         "error: Error in TransmitFireWeapon (arg 2), expected 'int' got 'string'"},
        {"scripted:TransmitApplyDamageToOwner(10.0, 5)",
         "error: Error in TransmitApplyDamageToOwner (arg 3), expected 'EntityHandle *' got 'number'"},
        {"Engine.CastToScriptEntity(scriptedHandle), "
         "swig_type(Engine.CastToScriptedAnimatedModelEntity(scriptedHandle))",
         "nil ScriptedAnimatedModelEntity *"},
    });
    // Without an animated model of its own, the model methods refuse the entity as nil.
    EXPECT_NE(Eval("scripted:Pause()").find("(arg 1), expected 'AnimatedModelEntity *'"), std::string::npos)
        << Eval("scripted:Pause()");
}

// Every method and attribute of these classes, called with no arguments and with 1 to 8
// copies of each bad value: nil, a number, a non-numeric string, a table, a userdata of
// another type, a value whose entity is gone, a stale handle, NaN and +-2^31. Each call
// raises an error with a message or answers; the sanitizers watch the run.
constexpr const char* ModelEffectWeaponBindingsSweep = R"(
-- Made at run time: the constant -2^31 in a chunk trips the Lua compiler's own overflow.
local big = 2^31
local bad = { function() return nil end, function() return 5 end, function() return 'abc' end,
              function() return {} end, function() return Engine.GetInputManager() end,
              function() return stale end, function() return staleHandle end,
              function() return 0/0 end, function() return 2^31 end, function() return -big end }
local members = 0
for class, object in pairs(objects) do
    local meta = classes[class]
    for _, part in ipairs({ '.fn', '.get', '.set' }) do
        for name, f in pairs(meta[part] or {}) do
            members = members + 1
            try(f, nil, nil)
            try(f, object, nil)
            for _, make in ipairs(bad) do try(f, object, make) try(f, nil, make) end
            collectgarbage('collect')
        end
    end
end
return calls, errors, members
)";

// Makes one live object for each class in the table below, adds a destroyed entity and an emptied
// handle, and lets the Lua text above call each member it finds in the class tables. Wrong answers
// are not looked for here; what counts is that the calls return or raise an error and that enough
// of them ran.
TEST_F(ModelEffectWeaponBindingsTest, EveryMethodAndAttributeRefusesOrAnswersNeutrally)
{
    AnimatedModelEntityData animatedData;
    auto* animated = Place(std::make_unique<AnimatedModelEntity>(), animatedData);
    ParticleEmitterEntityData emitterData;
    emitterData.m_emitterAsset = EmptySystem();
    auto* emitter = Place(std::make_unique<ParticleEmitterEntity>(), emitterData);
    GravityEntityData gravityData;
    auto* gravity = Place(std::make_unique<GravityEntity>(), gravityData);
    KeyFillLightEntityData keyData;
    auto* keyFill = Place(std::make_unique<KeyFillLightEntity>(), keyData);
    PointLightEntityData pointData;
    auto* point = Place(std::make_unique<PointLightEntity>(), pointData);
    DirectionalLightEntityData directionalData;
    auto* directional = Place(std::make_unique<DirectionalLightEntity>(), directionalData);
    ArmorEntityData armorData;
    auto* armor = Place(std::make_unique<ArmorEntity>(), armorData);
    ScriptEntityData scriptData;
    auto* script = Place(std::make_unique<ScriptEntity>(), scriptData);
    EntityData scriptedData;
    auto* scripted = Place(std::make_unique<ScriptedAnimatedModelEntity>(), scriptedData);
    EntityData collisionData;
    auto* collision = Place(std::make_unique<CollisionEntity>(), collisionData);
    CharacterTuningEntity tuning;
    AnimatedModelEntityLookAtIKDesc descriptor;
    EffectList& effects = EffectList::Instance();
    // Effects are spawned by number and then looked up, as the sweep needs the objects themselves.
    auto* beam = effects.Find(effects.SpawnBeam(Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 10.0f, 1.0f), 1.0f));
    auto* trail = effects.Find(effects.SpawnTrail(EntityHandle::Get(m_hull->GetEntityID()), "", 1.0f));
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(trail, nullptr);
    const Matrix muzzle = MuzzleAt(Vector(0.0f, 0.0f, -100.0f, 1.0f));
    // Without a shot there would be no Projectile for the table, and its null check would end the
    // test.
    m_manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);

    // A value whose entity is destroyed, and a handle that no longer holds an entity.
    EntityData goneData;
    auto gone = std::make_unique<Entity>();
    DynamicEntityID::MakeDynamic(goneData.m_id);
    gone->Initialize(goneData);
    // Pushed while the entity still lives. After the reset below, stale holds the address of freed
    // memory, so a binding that read through it would be caught by the sanitizers.
    SetGlobalObject("stale", gone.get(), "Entity *");
    SetGlobalObject("staleHandle", EntityHandle::Register(gone.get(), goneData.m_id), "EntityHandle *");
    // Cleared before the entity is destroyed; staleHandle itself remains and simply leads to no
    // entity.
    EntityHandle::ClearHandle(goneData.m_id);
    gone.reset();

    // The table stays on the stack through the loop: each object is pushed above it, and
    // lua_setfield at -2 stores that object and pops it.
    lua_newtable(L());
    // The class names do double duty: with " *" added they are the type text for the push, and
    // alone they are the key under which the sweep finds the class's members.
    const struct
    {
        const char* m_class;
        void* m_object;
    } objects[] = {
        {"ModelEntity", m_hull},
        {"AnimatedModelEntity", animated},
        {"AnimatedModelEntityLookAtIKDesc", &descriptor},
        {"ParticleEmitterEntity", emitter},
        {"GravityEntity", gravity},
        {"BeamEffect", dynamic_cast<BeamEffect*>(beam)},
        {"TrailEffect", dynamic_cast<TrailEffect*>(trail)},
        {"ProjectileTypeBoneAttachment",
         const_cast<ProjectileTypeBoneAttachment*>(m_manager->GetType(0)->GetBoneAttachment(0))},
        {"ProjectileTypeDesc", const_cast<ProjectileTypeDesc*>(m_manager->GetType(0))},
        {"Projectile", const_cast<Projectile*>(Newest(m_manager, 0))},
        {"ProjectileManagerEntity", m_manager},
        {"KeyFillLightEntity", keyFill},
        {"DirectionalLightEntity", directional},
        {"PointLightEntity", point},
        {"CharacterTuningEntity", &tuning},
        {"ArmorEntity", armor},
        {"ScriptEntity", script},
        {"ScriptedAnimatedModelEntity", scripted},
        {"CollisionEntity", collision},
    };
    for (const auto& entry : objects) {
        ASSERT_NE(entry.m_object, nullptr) << entry.m_class;
        ASSERT_TRUE(PushEngineObject(L(), entry.m_object, (std::string(entry.m_class) + " *").c_str()));
        lua_setfield(L(), -2, entry.m_class);
    }
    lua_setglobal(L(), "objects");
    // SWIG's Lua runtime keeps its class tables in the registry under this key. The sweep walks
    // them, so a newly bound member of a listed class is covered without a change here.
    lua_pushstring(L(), "SWIG");
    lua_rawget(L(), LUA_REGISTRYINDEX);
    lua_setglobal(L(), "classes");

    // The sweep also calls CopyInstanceAndInit, which adds entities that no fixture list owns; the
    // snapshot tells them from the rest.
    const std::vector<const Entity*> before = SceneEntities();
    SweepCounts counts;
    const bool swept = RunBadValueSweep(L(), 8, ModelEffectWeaponBindingsSweep, counts);
    // Cleaned up before the ASSERT, so a failed sweep doesn't leave the copies behind for
    // TearDown.
    DestroyCopiesSince(before);
    ASSERT_TRUE(swept);
    // Guards against a sweep that finds little to call. With ten bad values in 1 to 8 copies, with
    // and without the object, plus two calls without values, a member gets 2 + 2 * 10 * 8 = 162
    // calls, so 130 members make about 21000.
    EXPECT_GT(counts.m_calls, 10000);
    // Calls without the object are half of them, 81 of 162, so the share is passed only if bad
    // values after a proper object are refused as well.
    EXPECT_GT(counts.m_errors, counts.m_calls / 2);
    EXPECT_GE(counts.m_members, 130);
}

} // namespace
