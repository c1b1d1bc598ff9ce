/*
 * Drives a Lua script class through the engine bindings and checks from C++ where its entity ends
 * up. The test registers an entity, gives it to an object script as owner and pushes that script
 * as the context, which lets the Lua handler reach the current entity and the received arguments.
 * The handler multiplies those arguments by a registry value and writes the proposed position,
 * which lands in the entity's matrix. The context must be pushed and the arguments added before
 * the handler is called.
 */
#include "BindingTestSupport.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/LuaEventArgs.h"
#include "script/ObjectScript.h"

namespace {

// An entity that keeps the proposed matrix it is given.
class MovableEntity : public Entity {
public:
    Matrix& GetProposedWorldMatrix(Matrix& out) const override { return out = m_matrix; }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_matrix = matrix; }
    // Identity puts the start position at the origin, so the translation row checked later holds
    // just what the handler added.
    Matrix m_matrix = Matrix::Identity;
};

class ObjectScriptThroughEngineTest : public BindingTest { };

TEST_F(ObjectScriptThroughEngineTest, AnObjectScriptMovesItsEntityByTheEventItHandles)
{
    RegistryValue* speed = GetRegistry().FindOrCreateValue("Mover", "Speed");
    ASSERT_NE(speed, nullptr);
    speed->SetInt(3);
    MovableEntity owner;
    const EntityID id = EntityID::Dynamic(900);
    ObjectScript script;
    script.SetOwner(EntityHandle::Register(&owner, id));

    // A script class as a game script writes one; the engine calls its handler inside the
    // object script's context with the event's arguments in the receive block.
    ASSERT_TRUE(Scripts().RunString(R"(
        Mover = {}
        Mover.__index = Mover
        function Mover:New() return setmetatable({}, self) end
        function Mover:OnEvent(channel, event)
            local args = Engine.GetReceiveEventArgs()
            local distance = args:GetFloat()
            local direction = Engine.Vector(0, 0, 0)
            args:GetVector(direction)
            local speed = Engine.GetRegistryHandleInt(Engine.GetRegistry():GetHandle("Mover\\Speed"))
            local entity = Engine.CastToEntity(Engine.GetCurrentEntity())
            local at = Engine.Vector(0, 0, 0)
            entity:GetProposedPosition(at)
            entity:SetProposedPosition(at:GetX() + direction:GetX() * distance * speed,
                                       at:GetY() + direction:GetY() * distance * speed,
                                       at:GetZ() + direction:GetZ() * distance * speed)
            lastEvent = event
        end
    )"));
    ASSERT_TRUE(Scripts().CreateInstance("Mover_1", "Mover"));
    Scripts().PushContext(&script);
    LuaEventArgs* received = script.GetReceiveArgs();
    ASSERT_NE(received, nullptr);
    // The handler reads the block in the order it was written, so the float distance has to go in
    // before the direction vector.
    received->AddFloat(2.0f);
    received->AddVector(Vector(1.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(Scripts().RunString("Mover_1:OnEvent('MoverChannel', 'Push')"));
    Scripts().PopContext();

    // On x the start 0 plus direction 1 * distance 2 * speed 3 gives 6; on z the direction -1
    // gives -6.
    EXPECT_FLOAT_EQ(owner.m_matrix.m[3][0], 6.0f);
    EXPECT_FLOAT_EQ(owner.m_matrix.m[3][1], 0.0f);
    EXPECT_FLOAT_EQ(owner.m_matrix.m[3][2], -6.0f);
    EXPECT_FLOAT_EQ(owner.m_matrix.m[3][3], 1.0f);
    EXPECT_EQ(Eval("lastEvent"), "Push");
    // Outside the context the script reaches no entity, and an argument error ends the call.
    EXPECT_EQ(Eval("Engine.GetCurrentEntity(), Engine.GetReceiveEventArgs()"), "nil nil");
    // Here args is nil in the handler, so args:GetFloat() raises before a position is written.
    EXPECT_FALSE(Scripts().RunString("Mover_1:OnEvent('MoverChannel', 'Push')"));

    // The handle was registered with the address of a local, so it is cleared before owner goes
    // out of scope.
    EntityHandle::ClearHandle(id);
    GetRegistry().ReleaseValue(speed);
}

} // namespace
