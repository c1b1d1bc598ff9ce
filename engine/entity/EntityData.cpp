/*
 * Resets and decodes the record an entity is built from. Read keeps the wanted part as the
 * reader's current node while its EntityDataPart lives, then copies the values out of one byte
 * block in a fixed order.
 */
#include "engine/entity/EntityData.h"

#include "core/BufferReader.h"
#include "core/DataReader.h"
#include "core/FieldReader.h"

EntityData::EntityData()
{
    // Virtual dispatch in a constructor stops at this class, so a derived record has to reset its
    // own fields.
    EntityData::Reset();
}

EntityData::EntityData(const EntityID& id)
{
    EntityData::Reset();
    m_id = id;
}

void EntityData::Reset()
{
    m_worldMatrix = Matrix::Identity;
    m_id = EntityID();
    m_lookupFlag = 0;
    m_enabledAtStart = 1;
    m_tickOrder = 1000.0f;
    m_interactable = 0;
    m_extraValue = 0;
    m_name[0] = '\0';
}

EntityDataPart::EntityDataPart(DataReader& reader, const char* typeName)
    : m_reader(reader), m_saved(reader.GetCurrentNode()), m_part(FieldReader(reader).IsOfType(typeName))
{
    m_reader.SetCurrentNode(m_part != nullptr ? m_part : m_saved);
}

EntityDataPart::~EntityDataPart()
{
    m_reader.SetCurrentNode(m_saved);
}

void EntityData::Read(DataReader& reader)
{
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    const void* bytes = nullptr;
    uint32_t size = 0;
    fields.ReadBytes(bytes, size);
    if (bytes != nullptr) {
        BufferReader block(bytes, size);
        // The calls name no fields, so their order alone ties each value to its member; the
        // skipped dword must still be read to reach m_extraValue.
        block.ReadEntityIDs(&m_id, 1);
        block.ReadDwords(&m_enabledAtStart, 1);
        block.ReadDwords(&m_tickOrder, 1);
        block.ReadMatrices(&m_worldMatrix, 1);
        block.ReadStringInto(m_name, NameSize);
        block.ReadDwords(&m_lookupFlag, 1);
        block.ReadDwords(&m_interactable, 1);
        uint32_t skipped = 0;
        block.ReadDwords(&skipped, 1);
        block.ReadDwords(&m_extraValue, 1);
    }
}
