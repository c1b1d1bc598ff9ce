#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/NetworkObject.h"

#include <cstdint>

class AnimationSource;
class ChannelDefinition;
class EntityHandle;
class EntitySceneLink;
class EntityTypeFactory;
class EventChannel;
class PhysicsComponent;
struct BoneAttachment;
struct EntityData;

namespace platform::kit {
struct ContactPointAddedEvent;
struct ContactPointConfirmedEvent;
} // namespace platform::kit

// The base of every game object and every manager that lives in the scene: identity, tick
// settings, state flags, its own event channel, and the 46 virtual operations (9 of them
// declared by NetworkObject) that every subclass extends.
class Entity : public NetworkObject {
public:
    // Flag bits.
    static constexpr uint32_t FlagTicks = 0x1;
    static constexpr uint32_t FlagTicksPaused = 0x2;
    static constexpr uint32_t FlagEnabled = 0x4;
    static constexpr uint32_t FlagShown = 0x8;
    static constexpr uint32_t FlagTickAllowed = 0x10;
    static constexpr uint32_t FlagInteractable = 0x80;
    static constexpr uint32_t FlagPhysicsEnabled = 0x100;
    static constexpr uint32_t FlagCanTickWhilePaused = 0x400;
    static constexpr uint32_t FlagStaticScenery = 0x800;
    // What Initialize sets: enabled, shown, tick allowed.
    static constexpr uint32_t InitialFlags = FlagEnabled | FlagShown | FlagTickAllowed;

    static constexpr uint32_t NameSize = 64;
    // The longest entity name a record may carry, terminator included.
    static constexpr uint32_t MAX_NAME_LENGTH = NameSize;
    static constexpr float DefaultTickOrder = 1000.0f;

    // Message kinds of HandleMessage.
    static constexpr int32_t MessageNetworkHook = 1;
    static constexpr int32_t MessageChangedVariables = 4;
    static constexpr int32_t MessageEvent = 6;
    static constexpr int32_t MessageEventTwoEntities = 7;
    // Byte offsets of the two ids of a kind 7 message.
    static constexpr uint32_t MessageFirstIdOffset = 32;
    static constexpr uint32_t MessageSecondIdOffset = 48;

    Entity();
    ~Entity() override;

    // Slots 4 and 8.
    bool HandleMessage(int32_t kind, const void* message, uint32_t size) override;
    void OnNetVariableChanged(int32_t index) override;

    // Slot 9: identity, name, tick settings and flags from the data; creates the own channel.
    virtual void Initialize(const EntityData& data);
    // Slot 10: static-scenery names, then the render registration. Data may be null.
    virtual void PostInitialize(const EntityData* data);
    // Slot 11.
    virtual void PreUninitialize() { }
    // Slot 12: releases the own channel; returns 0.
    virtual int32_t Uninitialize();
    // Slot 13: the class channel definition the own channel descends from.
    virtual const ChannelDefinition* GetChannelDefinition() const;
    // Slots 14 and 15: the class descriptor, and whether the class is (or descends from) a type.
    virtual const EntityTypeFactory* GetType() const;
    virtual bool IsA(const EntityTypeFactory* type) const;
    // Slots 16 to 19.
    virtual bool IsEnabled() const { return (m_flags & FlagEnabled) != 0; }
    virtual void EnableInteractable(bool on) { SetFlag(FlagInteractable, on); }
    virtual bool IsInteractable() const { return (m_flags & FlagInteractable) != 0; }
    virtual bool IsPhysicsEnabled() const { return (m_flags & FlagPhysicsEnabled) != 0; }
    // Slot 20: on a change, the enabled bit, then EnablePhysics and Show with the same value.
    virtual void Enable(bool on);
    // Slot 21: Enable; classes with children extend it.
    virtual void EnableHierarchy(bool on) { Enable(on); }
    // Slot 22: true clears the tick-allowed bit, false sets it.
    virtual void DisableTick(bool disable) { SetFlag(FlagTickAllowed, !disable); }
    // Slot 23: on a change, the shown bit and the render registration.
    virtual void Show(bool on);
    // Slot 24: the physics bit, and the physics component enabled or disabled.
    virtual void EnablePhysics(bool on);
    // Slot 25: the tick while the scene is paused.
    virtual void TickPaused(float dt) { (void)dt; }
    // Slot 26: the name of the script object playing a role, or null.
    virtual const char* GetLuaObjectName(const char* role) const
    {
        (void)role;
        return nullptr;
    }
    // Slots 27 to 30: values driven by an anim-tree controller.
    virtual void SetControlledFloat(const char* name, float value)
    {
        (void)name;
        (void)value;
    }
    virtual void SetControlledVectorB(const char* name, float x, float y, float z)
    {
        (void)name;
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void SetControlledVectorA(const char* name, float x, float y, float z)
    {
        (void)name;
        (void)x;
        (void)y;
        (void)z;
    }
    // "Transform" (exact): the proposed world matrix becomes value x the proposed one.
    virtual void SetControlledMatrix(const char* name, const Matrix& value);
    // Slot 31: the proposed world matrix into out; returns out.
    virtual Matrix& GetProposedWorldMatrix(Matrix& out) const;
    // Slot 32: a matrix the entity keeps for trigger gates, or null.
    virtual const Matrix* GetTriggerMatrix() const { return nullptr; }
    // Slot 33: the world matrix into out; returns out.
    virtual Matrix& GetWorldMatrix(Matrix& out) const;
    // Slot 34: the animation object of the entity's model, or null.
    virtual AnimationSource* GetAnimationSource() { return nullptr; }
    // Slot 35: appends the entity's render instances.
    virtual void GetRenderInstances(PointerArray& list) { (void)list; }
    // Slot 36: the physics component, or null.
    virtual PhysicsComponent* GetPhysicsComponent() { return nullptr; }
    // Slot 37.
    virtual void SetProposedWorldMatrix(const Matrix& matrix) { (void)matrix; }
    // Slot 38: a contact point with another entity confirmed on the main thread.
    virtual void OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event)
    {
        (void)other;
        (void)event;
    }
    // Slot 39: a contact point with another entity just found; the entity may reject it
    // (status 1). It may come from the physics step's worker thread: touch own data only.
    virtual void FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event)
    {
        (void)other;
        (void)event;
    }
    // Slots 40 and 41.
    virtual void PostTickPhysics() { }
    virtual void EndFrame() { }
    // Slot 42: the entity hangs on another entity's attach point.
    virtual void UpdateFromAttachPoint(const BoneAttachment* attachment) { (void)attachment; }
    // Slot 43: constructs an empty data record of the class at address.
    virtual void ConstructDataInPlace(void* address) { (void)address; }
    // Slot 44.
    virtual void BroadcastNetworkEvent(const char* eventName, EntityHandle* first, EntityHandle* second)
    {
        (void)eventName;
        (void)first;
        (void)second;
    }
    // Slot 45: a hook nothing calls.
    virtual void EntityHook45(uint32_t word) { (void)word; }

    // Identity and state.
    EntityID GetEntityID() const { return m_id; }
    // The entity's token (core/ObjectToken.h), taken on first use and ended when the entity
    // is destroyed, so a holder that outlives the entity resolves it to null; 0 when the
    // table is full. Main thread only.
    uint32_t GetToken() const;
    const char* GetName() const { return m_name; }
    // The own channel; null before Initialize and after Uninitialize.
    EventChannel* GetChannel() const { return m_channel; }
    // The own channel's name, or null without one.
    const char* GetChannelName() const;
    uint32_t GetFlags() const { return m_flags; }
    void SetFlag(uint32_t bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }
    uint8_t GetHeapId() const { return m_heapId; }
    uint32_t GetLookupFlag() const { return m_lookupFlag; }

    // Tick settings, read and written by the scene.
    float GetTickInterval() const { return m_tickInterval; }
    void SetTickInterval(float seconds) { m_tickInterval = seconds; }
    float GetLastTickTimestamp() const { return m_lastTickTime; }
    void SetLastTickTimestamp(float time) { m_lastTickTime = time; }
    float GetTickOrder() const { return m_tickOrder; }
    void SetTickOrder(float order) { m_tickOrder = order; }
    bool CanTickWhilePaused() const { return (m_flags & FlagCanTickWhilePaused) != 0; }
    void SetCanTickWhilePaused(bool on) { SetFlag(FlagCanTickWhilePaused, on); }
    // Asks the processor for what a tick of the scene reads: the table of virtual operations,
    // the tick settings and the flags, which share the object's first cache line. Null is
    // allowed: a prefetch never faults.
    static void PrefetchForTick(const Entity* entity) { __builtin_prefetch(entity); }

    // The handle of the entity this one hangs on; set by that parent when it attaches it.
    EntityHandle* GetParentHandle() const { return m_parentHandle; }
    void SetParentHandle(EntityHandle* parent) { m_parentHandle = parent; }
    bool isAttachedToParent() const { return m_parentHandle != nullptr; }

    // Translation rows of GetWorldMatrix and GetProposedWorldMatrix.
    Vector GetPosition() const;
    Vector GetProposedPosition() const;
    // Gives the axes of the proposed world matrix the lengths (x, y, z), keeping their
    // directions and the translation; an axis of length 0 stays as it is.
    void SetScaleOnProposedMatrix(float x, float y, float z);
    // The proposed world matrix with its translation row set to (x, y, z, 1).
    void SetProposedPosition(float x, float y, float z);

    // Adds (shown) or removes the render instances in the scene, with their light receivers.
    // Main thread only: every call shares one list.
    void UpdateRenderRegistration(bool shown);
    // Draws the bounds of the render instances through the scene's debug drawing.
    void DrawBoundingBoxes();

    // Fires "CustomEvent" on the own channel with (own handle, text, other).
    void SendCustomEvent(const char* text, EntityHandle* other);

    // The descriptor of plain entities, "JX.Data.Level.EntityData".
    static const EntityTypeFactory* TypeDescriptor();

    // Subscribes the class-level handlers of "EntityChannel" (once, from the game's set-up).
    static void RegisterChannelHandlers();
    // True for the names of static scenery ("SEShaft", "SEStation" and "SSP_" prefixes,
    // "SkyDome" and "ACarrier_01"); case-sensitive.
    static bool IsStaticSceneryName(const char* name);

    // The scene that render registration talks to; null (the default) registers nothing.
    static void SetSceneLink(EntitySceneLink* link);

protected:
    // The handle of the own id (created on first use).
    EntityHandle* GetOwnHandle() const;

    // The heap id, tick settings and flags are declared by NetworkObject, at the front of the
    // object, so that the scene's tick finds them on the cache line of the virtual table.
    uint32_t m_lookupFlag = 0;
    char m_name[NameSize] = {};
    EntityID m_id;
    EventChannel* m_channel = nullptr;
    EntityHandle* m_parentHandle = nullptr;

private:
    mutable uint32_t m_token = 0;
};
