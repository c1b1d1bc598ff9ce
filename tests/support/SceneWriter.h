#pragma once

#include "core/EntityID.h"
#include "support/DocumentWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class DatabaseWriter;

// Scene assets for tests: a document whose root holds the "Entities" list, one "Element" per
// entity carrying its data-type name and the base entity record (the "Data" bytes of its
// "JX.Data.Level.EntityData" part), written as the asset payload the scene loader reads.
//
//     SceneWriter scene;
//     SceneWriter::EntityFields fields;
//     fields.name = "Gate";
//     DocumentWriter::NodeId gate = scene.AddElement("JX.Data.Level.SectorEntityData", fields);
//     scene.GetDocument().AddInt32(gate, "SectorIndex", 3);
//     std::vector<uint8_t> payload = scene.WritePayload();
class SceneWriter {
public:
    static constexpr uint32_t SceneAssetType = 12;
    static constexpr uint32_t SceneAssetVersion = 1;
    static constexpr const char* EntityDataType = "JX.Data.Level.EntityData";

    struct EntityFields
    {
        EntityID id;
        std::string name;
        uint32_t enabledAtStart = 1;
        float tickOrder = 1000.0f;
        // Sixteen floats, row by row; empty for the identity.
        std::vector<float> world;
        uint32_t lookup = 0;
        uint32_t interactable = 0;
        uint32_t extra = 0;
    };

    SceneWriter();

    // An element of the data type. For a type other than the base one the base record sits in
    // a "BaseClass" object of the element; the type's own fields go on the node returned.
    DocumentWriter::NodeId AddElement(const std::string& typeName, const EntityFields& fields);
    // An element with no base record (its type alone).
    DocumentWriter::NodeId AddBareElement(const std::string& typeName);

    DocumentWriter& GetDocument() { return m_document; }
    // The "Data" bytes of a base record: id text (37 bytes), enabled, tick order, matrix,
    // name and terminator, lookup, interactable, a skipped word, the extra word.
    static std::vector<uint8_t> EncodeEntityRecord(const EntityFields& fields);

    // The asset bytes: document size, two zero words, the document.
    std::vector<uint8_t> WritePayload(int16_t version = 1006, bool compressed = false) const;
    // The same document as a "Scene" asset of a database sector.
    void AddToDatabase(DatabaseWriter& database, int32_t sector, const std::string& name) const;

private:
    DocumentWriter m_document;
    DocumentWriter::NodeId m_entities;
};
