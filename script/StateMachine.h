#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class DataReader;
class EntityTypeFactory;
class Link;
class ObjectScript;
class State;
struct DocumentNode;

// The state graph of one object script, read from a "SMachine" asset: named states, each
// with its own script object, joined by named links. One state is current; the owner's
// ticks tick it. The machine is an entity that is not in the scene.
class StateMachine : public Entity {
public:
    static constexpr const char* TypeName = "StateMachine";

    // A machine without owner, as the type factory makes it.
    StateMachine();
    // Points the owner's state machine link at the new machine.
    explicit StateMachine(ObjectScript* owner);
    ~StateMachine() override;

    // Sets the entity part up with a new dynamic id and reads the states and links of the
    // asset's document; false (no states) when the asset holds no readable document.
    bool Load(const void* asset);
    // Reads the document again: creates the state scripts and resolves every link.
    void ResolveLinks();

    void Tick(float dt) override;
    void TickPaused(float dt) override { Tick(dt); }
    void PreUninitialize() override { PreUnInitialize(); }
    int32_t Uninitialize() override;
    VR_ENTITY_IDENTITY_MEMBERS();

    virtual void AllocateStates(int32_t count);
    virtual void FreeStates();
    virtual void AllocateLinks(int32_t count);
    virtual void FreeLinks();
    // Leaves the current state (when running) and enters the state; false for null.
    virtual bool ChangeState(State* state);

    // Changes to the link's next state; false when the link or its target is null.
    bool FollowLink(const Link* link);
    // "PreUnInitialize" on every state's script object (no context).
    void PreUnInitialize();

    State* GetCurrentState() const { return m_currentState; }
    State* GetEntryState() const { return m_entryState; }
    // By id (all four words) or by name (case-insensitive, first match); null when none.
    State* GetState(const EntityID& id) const;
    State* GetState(const char* name) const;
    Link* GetLink(const EntityID& id) const;
    // The state's outgoing link of exactly that name, or null.
    Link* GetLink(const State* state, const char* linkName) const;
    State* GetLinkState(const Link* link) const;
    float GetStateDuration() const { return m_stateTime; }

    int32_t GetStateCount() const { return m_stateCount; }
    int32_t GetLinkCount() const { return m_linkCount; }
    State* GetStateAt(int32_t i) const;
    Link* GetLinkAt(int32_t i) const;
    ObjectScript* GetOwner() const { return m_owner; }
    const void* GetAsset() const { return m_asset; }
    bool IsRunning() const { return m_running != 0; }
    void SetRunning(bool running) { m_running = running ? 1 : 0; }

    // The token that names this machine inside argument blocks, made on first use and ended
    // with the machine; 0 when the token table is full.
    uint32_t GetToken();

private:
    // The "_Object" children of the root's list field, and how many there are.
    static const DocumentNode* FindList(DataReader& reader, const char* field, uint32_t* outCount);

    State* m_currentState = nullptr;
    State* m_entryState = nullptr;
    State* m_states = nullptr;
    Link* m_links = nullptr;
    int32_t m_stateCount = 0;
    int32_t m_linkCount = 0;
    ObjectScript* m_owner = nullptr;
    float m_stateTime = 0.0f;
    const void* m_asset = nullptr;
    int32_t m_running = 0;
    uint32_t m_token = 0;
};
