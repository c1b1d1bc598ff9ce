#pragma once

#include "core/EntityID.h"
#include "core/Matrix.h"

#include <cstdint>

class DataReader;
struct DocumentNode;

// The record an entity is built from. Scene records start from the defaults of Reset and
// their readers overwrite what the record holds; subclass records extend both.
struct EntityData
{
    static constexpr uint32_t NameSize = 64;
    // The record's part in a scene document, and the byte-array field it keeps its values in.
    static constexpr const char* TypeName = "JX.Data.Level.EntityData";
    static constexpr const char* DataFieldName = "Data";

    Matrix m_worldMatrix;
    EntityID m_id;
    uint32_t m_lookupFlag = 0;
    // 0: the scene disables the entity once the whole scene is post-initialised.
    uint32_t m_enabledAtStart = 1;
    float m_tickOrder = 1000.0f;
    uint32_t m_interactable = 0;
    // Read and kept; the entity itself does not use it.
    uint32_t m_extraValue = 0;
    char m_name[NameSize] = {};

    EntityData();
    explicit EntityData(const EntityID& id);
    EntityData(const EntityData&) = default;
    EntityData& operator=(const EntityData&) = default;
    virtual ~EntityData() = default;

    // Every field back to its default.
    virtual void Reset();
    // Decodes the "Data" bytes of the record's "JX.Data.Level.EntityData" part; fields the
    // bytes do not hold keep their values. The reader's current node is put back.
    virtual void Read(DataReader& reader);
};

// Makes a record's part of one type current for field reads (the part found as the
// reader's current node or through its "BaseClass" objects) and puts the reader's node back
// when it goes.
class EntityDataPart {
public:
    EntityDataPart(DataReader& reader, const char* typeName);
    ~EntityDataPart();
    EntityDataPart(const EntityDataPart&) = delete;
    EntityDataPart& operator=(const EntityDataPart&) = delete;

    // False when the record has no part of the type; the reader is then left as it was.
    bool Found() const { return m_part != nullptr; }

private:
    DataReader& m_reader;
    const DocumentNode* m_saved;
    const DocumentNode* m_part;
};
