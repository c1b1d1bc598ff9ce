/*
 * Reads one state of a state machine from a document and calls its script object as the state is
 * entered, ticked and left. Loading takes two passes: Read copies the state's own fields, then
 * Resolve creates the script object and turns link ids into pointers, for which the owner's links
 * must have been read already. The state owns the pointer array, while the links themselves belong
 * to the machine.
 */
#include "script/State.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "script/Link.h"
#include "script/LuaAsset.h"
#include "script/StateMachine.h"
#include "script/StateMachineScripting.h"

#include <cstring>

namespace {

// Keeps the owner's context pushed while a state's script runs.
class ContextScope {
public:
    // Does nothing without a scripting instance. Otherwise the push is undone by the destructor on
    // whichever path the caller returns.
    ContextScope(StateMachineScripting* scripting, ObjectScript* owner) : m_scripting(scripting)
    {
        if (m_scripting != nullptr)
            m_scripting->PushContext(owner);
    }
    ~ContextScope()
    {
        if (m_scripting != nullptr)
            m_scripting->PopContext();
    }
    // A copy would pop the same context a second time.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    StateMachineScripting* m_scripting;
};

ObjectScript* OwnerScript(const StateMachine* machine)
{
    return machine != nullptr ? machine->GetOwner() : nullptr;
}

// The text of a string node, or null.
const char* NodeText(DataReader& reader, const DocumentNode* node)
{
    if (node == nullptr || !reader.IsNodeString(node))
        return nullptr;
    return static_cast<const char*>(reader.GetValue(node));
}

} // namespace

State::~State()
{
    ReleaseScriptObject();
    FreeLinks();
}

void State::Read(DataReader& reader, StateMachine* owner)
{
    FieldReader fields(reader);
    fields.ReadString("Name", m_name, sizeof(m_name));
    fields.ReadGuid("Guid", m_id);
    fields.ReadBool("IsEntryState", m_entryFlag, 0);
    m_owner = owner;
}

void State::Resolve(DataReader& reader)
{
    FieldReader fields(reader);
    if (void* asset = fields.ReadAssetReference("ScriptAsset")) {
        const char* scriptName = LuaAsset::GetName(asset);
        StateMachineScripting* scripting = StateMachineScripting::Instance();
        if (scriptName != nullptr && scripting != nullptr) {
            // Lets go of the object from an earlier Resolve before its pointer is overwritten.
            // Without a usable asset the earlier object stays.
            ReleaseScriptObject();
            m_scriptObject = scripting->CreateScriptObject(scriptName);
        }
    }

    const DocumentNode* saved = reader.GetCurrentNode();
    const DocumentNode* list = fields.FindObject("OutgoingLinks", FieldReader::EnumerableType);
    const uint32_t count = list != nullptr ? reader.CountChildren(list, FieldReader::ObjectNodeName) : 0;
    // Without a list this allocates for 0, which moves the count from -1 (unresolved) to 0
    // (resolved, no links).
    AllocateLinks(static_cast<int32_t>(count));
    int32_t cursor = DataReader::kNoCursor;
    const DocumentNode* element =
        list != nullptr ? reader.FindFirstChild(list, FieldReader::ObjectNodeName, cursor) : nullptr;
    for (int32_t i = 0; element != nullptr && i < m_outgoingLinkCount; ++i) {
        EntityID id;
        if (const char* text = NodeText(reader, element))
            id.SetFromString(text);
        // An id the machine does not know leaves a null slot, so slots keep step with the
        // document. Three children with an unknown second one give a count of 3 and null in slot
        // 1, which FindLink skips.
        m_outgoingLinks[i] = m_owner != nullptr ? m_owner->GetLink(id) : nullptr;
        element = reader.NextChild(cursor);
    }
    if (cursor != DataReader::kNoCursor)
        reader.EndIteration(cursor);
    // Puts the reader back on the node it had before the list was walked.
    reader.SetCurrentNode(saved);
}

const char* State::GetLuaObjectName(const char* role) const
{
    (void)role;
    return m_scriptObject != nullptr ? m_scriptObject->GetName() : nullptr;
}

bool State::CallScriptFunction(const char* function, const char* format, ...)
{
    if (m_scriptObject == nullptr)
        return false;
    ContextScope context(StateMachineScripting::Instance(), OwnerScript(m_owner));
    va_list args;
    va_start(args, format);
    // The result is kept in a variable because va_end must run before the function returns.
    const bool result = CallMethodV(function, format, args);
    va_end(args);
    return result;
}

void State::Enter()
{
    if (m_scriptObject == nullptr)
        return;
    ContextScope context(StateMachineScripting::Instance(), OwnerScript(m_owner));
    // Comes before OnEnter, so a script that adds its event handlers on this call has them in
    // place when OnEnter runs.
    CallMethod("OnEvent", "ss", "Script", "Register");
    CallMethod("OnEnter", "");
}

void State::Exit()
{
    if (m_scriptObject == nullptr)
        return;
    StateMachineScripting* scripting = StateMachineScripting::Instance();
    ContextScope context(scripting, OwnerScript(m_owner));
    CallMethod("OnExit", "");
    // Done after OnExit, so the handlers are still registered while that method runs.
    if (scripting != nullptr)
        scripting->UnregisterObjectEventHandlers(m_scriptObject);
}

bool State::Tick(float dt)
{
    if (m_scriptObject != nullptr) {
        ContextScope context(StateMachineScripting::Instance(), OwnerScript(m_owner));
        // A float is widened to double when passed through "...", so the cast spells out the type
        // the callee must fetch.
        CallMethod("Tick", "d", static_cast<double>(dt));
    }
    return true;
}

void State::AllocateLinks(int32_t count)
{
    // FreeLinks sets the count to -1, which is why the empty case below has to set 0 itself.
    FreeLinks();
    if (count <= 0) {
        m_outgoingLinkCount = 0;
        return;
    }
    m_outgoingLinks = new Link*[static_cast<size_t>(count)]();
    m_outgoingLinkCount = count;
}

// Deletes the array but not the links it points to. With the count at -1, the search loops run
// zero times.
void State::FreeLinks()
{
    delete[] m_outgoingLinks;
    m_outgoingLinks = nullptr;
    m_outgoingLinkCount = -1;
}

// Compares names, not pointers: a different link of the same name also gives true.
bool State::HasLink(const Link* link) const
{
    return link != nullptr && FindLink(link->GetName()) != nullptr;
}

bool State::HasLinkNamed(const char* name) const
{
    return FindLink(name) != nullptr;
}

Link* State::FindLink(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // When several links share a name, the first in document order wins.
    for (int32_t i = 0; i < m_outgoingLinkCount; ++i) {
        Link* link = m_outgoingLinks[i];
        if (link != nullptr && std::strcmp(link->GetName(), name) == 0)
            return link;
    }
    return nullptr;
}

Link* State::GetOutgoingLink(int32_t i) const
{
    return i >= 0 && i < m_outgoingLinkCount ? m_outgoingLinks[i] : nullptr;
}

// The method runs under whatever context happens to be pushed already, possibly none.
void State::CallWithoutContext(const char* function)
{
    if (m_scriptObject != nullptr)
        CallMethod(function, "");
}

void State::ReleaseScriptObject()
{
    if (m_scriptObject == nullptr)
        return;
    if (StateMachineScripting* scripting = StateMachineScripting::Instance())
        scripting->ReleaseScriptObject(m_scriptObject);
    // Makes a second release, such as the destructor's, do nothing.
    m_scriptObject = nullptr;
}

bool State::CallMethod(const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = CallMethodV(function, format, args);
    va_end(args);
    return result;
}

bool State::CallMethodV(const char* function, const char* format, va_list args)
{
    return m_scriptObject != nullptr && m_scriptObject->CallMethod(function, format, args);
}
