/*
 * Loads a link in two steps: Read stores its name, id and owner, then Resolve finds the next state
 * through that owner.
 */
#include "script/Link.h"

#include "core/FieldReader.h"
#include "script/StateMachine.h"

void Link::Read(DataReader& reader, StateMachine* owner)
{
    FieldReader fields(reader);
    fields.ReadString("Name", m_name, sizeof(m_name));
    fields.ReadGuid("Guid", m_id);
    m_owner = owner;
}

void Link::Resolve(DataReader& reader)
{
    FieldReader fields(reader);
    EntityID next;
    fields.ReadGuid("NextState", next);
    m_nextState = m_owner != nullptr ? m_owner->GetState(next) : nullptr;
}
