/*
 * Loads a state machine from its asset document, keeps one current state, and moves between
 * states. Load reads states and links into two arrays, and ResolveLinks then opens the document
 * again to connect them by id, so it must run after Load. The machine owns both arrays, so State
 * and Link pointers taken from it die when the arrays are freed or loaded anew.
 */
#include "script/StateMachine.h"

#include "core/DynamicEntityID.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "core/ObjectToken.h"
#include "core/StringUtil.h"
#include "engine/database/DocumentAsset.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "script/Link.h"
#include "script/State.h"
#include "script/StateMachineScripting.h"

#include <strings.h>

namespace {

// Reads the machine's asset document; false when there is none or it is malformed.
bool OpenDocument(const void* asset, IntermediateDocument& document)
{
    const DocumentAssetRecord* record =
        asset != nullptr ? DocumentAsset::Find(asset, AssetTypeTable::TypeSMachine) : nullptr;
    return record != nullptr && DocumentAsset::Read(*record, document) && document.SelectRoot() != nullptr;
}

// Calls visit (i) for each of the first limit "_Object" children of a list node, with the
// child as the reader's current node.
template <typename Visit> void ForEachObject(DataReader& reader, const DocumentNode* list, int32_t limit, Visit visit)
{
    if (list == nullptr)
        return;
    int32_t cursor = DataReader::kNoCursor;
    const DocumentNode* child = reader.FindFirstChild(list, FieldReader::ObjectNodeName, cursor);
    // The limit is the length of the caller's array, so visit is not given an index past its end
    // even if the list has more children.
    for (int32_t i = 0; child != nullptr && i < limit; ++i) {
        // Lets a FieldReader made inside visit read this child's fields. The node is not put back
        // afterwards.
        reader.SetCurrentNode(child);
        visit(i);
        child = reader.NextChild(cursor);
    }
    if (cursor != DataReader::kNoCursor)
        reader.EndIteration(cursor);
}

} // namespace

StateMachine::StateMachine() = default;

// Registers the machine with its owner's scripting side; a default-constructed machine has no
// owner and is not registered.
StateMachine::StateMachine(ObjectScript* owner) : m_owner(owner)
{
    StateMachineScripting* scripting = StateMachineScripting::Instance();
    if (owner != nullptr && scripting != nullptr)
        scripting->LinkStateMachine(owner, this);
}

StateMachine::~StateMachine()
{
    // The token goes first, so that it no longer leads to this object while its arrays are being
    // freed.
    ObjectTokenTable::Instance().Release(m_token);
    FreeStates();
    FreeLinks();
}

uint32_t StateMachine::GetToken()
{
    // 0 means no token yet; one is acquired on the first request and returned from then on.
    if (m_token == 0)
        m_token = ObjectTokenTable::Instance().Acquire(ObjectType::StateMachine, this);
    return m_token;
}

const DocumentNode* StateMachine::FindList(DataReader& reader, const char* field, uint32_t* outCount)
{
    // Starts from the root because an earlier ForEachObject leaves the reader on one of its
    // children.
    reader.SelectRoot();
    FieldReader fields(reader);
    const DocumentNode* list = fields.FindObject(field, FieldReader::EnumerableType);
    *outCount = list != nullptr ? reader.CountChildren(list, FieldReader::ObjectNodeName) : 0;
    return list;
}

// The entity is set up and the asset stored before the document is opened, so on false the machine
// is initialized but its state and link arrays are unchanged.
bool StateMachine::Load(const void* asset)
{
    EntityData data;
    // Gives the machine an id of its own, as the record here is built in code and not read from
    // data.
    DynamicEntityID::MakeDynamic(data.m_id);
    StringCopy(data.m_name, TypeName, sizeof(data.m_name));
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    m_asset = asset;

    IntermediateDocument document;
    if (!OpenDocument(asset, document))
        return false;

    uint32_t count = 0;
    const DocumentNode* states = FindList(document, "States", &count);
    AllocateStates(static_cast<int32_t>(count));
    m_entryState = nullptr;
    ForEachObject(document, states, m_stateCount, [&](int32_t i) {
        m_states[i].Read(document, this);
        // With several flagged states the last in the document becomes the entry state; with none
        // it stays null.
        if (m_states[i].IsEntryState())
            m_entryState = &m_states[i];
    });

    const DocumentNode* links = FindList(document, "Links", &count);
    AllocateLinks(static_cast<int32_t>(count));
    ForEachObject(document, links, m_linkCount, [&](int32_t i) { m_links[i].Read(document, this); });
    return true;
}

void StateMachine::ResolveLinks()
{
    IntermediateDocument document;
    if (!OpenDocument(m_asset, document))
        return;
    uint32_t count = 0;
    const DocumentNode* states = FindList(document, "States", &count);
    StateMachineScripting* scripting = StateMachineScripting::Instance();
    // Resolving creates the states' script objects, so the owner's context is pushed around the
    // whole walk.
    if (scripting != nullptr)
        scripting->PushContext(m_owner);
    // Child i is matched to m_states[i] by position alone, which holds because Load walked the
    // same list in the same order.
    ForEachObject(document, states, m_stateCount, [&](int32_t i) { m_states[i].Resolve(document); });
    if (scripting != nullptr)
        scripting->PopContext();

    const DocumentNode* links = FindList(document, "Links", &count);
    ForEachObject(document, links, m_linkCount, [&](int32_t i) { m_links[i].Resolve(document); });
}

bool StateMachine::ChangeState(State* state)
{
    if (state == nullptr)
        return false;
    // The old state is left only while the machine is marked running. Changing to the current
    // state is not special: it exits and enters again.
    if (m_currentState != nullptr && m_running != 0)
        m_currentState->Exit();
    // State and time are set before Enter, and nothing is written after it. If the entered script
    // changes state again, that inner change therefore stands.
    m_currentState = state;
    m_stateTime = 0.0f;
    state->Enter();
    return true;
}

bool StateMachine::FollowLink(const Link* link)
{
    // A null link, or one without a next state, gives false and leaves the current state alone.
    return ChangeState(link != nullptr ? link->GetNextState() : nullptr);
}

void StateMachine::Tick(float dt)
{
    if (m_currentState == nullptr)
        return;
    // Added before the state ticks: if the tick changes state, the new state's time stays at 0 and
    // does not gain this dt.
    m_stateTime += dt;
    m_currentState->Tick(dt);
}

void StateMachine::PreUnInitialize()
{
    // Goes through all the states, not just the current one.
    for (int32_t i = 0; i < m_stateCount; ++i)
        m_states[i].CallWithoutContext("PreUnInitialize");
}

int32_t StateMachine::Uninitialize()
{
    // Must come before FreeStates, which destroys the state and the script object that Exit calls.
    if (m_currentState != nullptr && m_running != 0)
        m_currentState->Exit();
    Entity::Uninitialize();
    FreeStates();
    FreeLinks();
    m_currentState = nullptr;
    m_entryState = nullptr;
    m_stateTime = 0.0f;
    return 0;
}

VR_ENTITY_DESCRIPTOR(StateMachine, EntityData, StateMachine::TypeName, IdentityOnly, nullptr)
VR_ENTITY_IS_A(StateMachine)

void StateMachine::AllocateStates(int32_t count)
{
    // Freeing first means a count of 0 or less leaves a null array and a count of 0.
    FreeStates();
    if (count <= 0)
        return;
    m_states = new State[static_cast<size_t>(count)];
    m_stateCount = count;
}

void StateMachine::FreeStates()
{
    // Both point into the array deleted below, so they must not outlive it.
    m_currentState = nullptr;
    m_entryState = nullptr;
    delete[] m_states;
    m_states = nullptr;
    m_stateCount = 0;
}

void StateMachine::AllocateLinks(int32_t count)
{
    FreeLinks();
    if (count <= 0)
        return;
    m_links = new Link[static_cast<size_t>(count)];
    m_linkCount = count;
}

void StateMachine::FreeLinks()
{
    delete[] m_links;
    m_links = nullptr;
    m_linkCount = 0;
}

State* StateMachine::GetState(const EntityID& id) const
{
    for (int32_t i = 0; i < m_stateCount; ++i)
        if (m_states[i].GetID() == id)
            return &m_states[i];
    return nullptr;
}

State* StateMachine::GetState(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Ignores letter case, so "idle" finds "Idle", whereas State::FindLink needs an exact match
    // for link names. The first match wins.
    for (int32_t i = 0; i < m_stateCount; ++i)
        if (strcasecmp(m_states[i].GetName(), name) == 0)
            return &m_states[i];
    return nullptr;
}

Link* StateMachine::GetLink(const EntityID& id) const
{
    for (int32_t i = 0; i < m_linkCount; ++i)
        if (m_links[i].GetID() == id)
            return &m_links[i];
    return nullptr;
}

// Searches only the links leaving that state, so it finds nothing until ResolveLinks has filled
// them in.
Link* StateMachine::GetLink(const State* state, const char* linkName) const
{
    return state != nullptr ? state->FindLink(linkName) : nullptr;
}

State* StateMachine::GetLinkState(const Link* link) const
{
    return link != nullptr ? link->GetNextState() : nullptr;
}

State* StateMachine::GetStateAt(int32_t i) const
{
    // An index out of range, including a negative one, gives null.
    return i >= 0 && i < m_stateCount ? &m_states[i] : nullptr;
}

Link* StateMachine::GetLinkAt(int32_t i) const
{
    return i >= 0 && i < m_linkCount ? &m_links[i] : nullptr;
}
