#pragma once

#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "support/DocumentWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The packed "Data" bytes of an entity record, field by field as the entity part stores them.
struct EntityDataBlock
{
    std::string id = "00000000-0000-0000-0000-000000000000";
    uint32_t enabledAtStart = 1;
    float tickOrder = 1000.0f;
    std::vector<float> worldMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string name;
    uint32_t lookupFlag = 0;
    uint32_t interactable = 0;
    uint32_t skipped = 0;
    uint32_t extraValue = 0;

    // 37 bytes of id text, then the words, the matrix, the terminated name and the words.
    std::vector<uint8_t> Bytes() const;
};

// Adds an entity record: an "_Object" field of the first type of the chain, each further type
// a "BaseClass" object of the one before, and the entity part ("JX.Data.Level.EntityData",
// always last) holding the block's bytes as its "Data" field. Returns the parts' nodes in
// chain order (the entity part last), so a test can add fields to each.
std::vector<DocumentWriter::NodeId> AddEntityRecord(DocumentWriter& doc, DocumentWriter::NodeId parent,
                                                    const std::string& field, const std::vector<std::string>& typeChain,
                                                    const EntityDataBlock& block);

// A writer-made document loaded, with a record selected as the current node.
struct LoadedRecord
{
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    IntermediateDocument doc;

    explicit LoadedRecord(const DocumentWriter& writer);
    // Makes the root's "_Object" field of that name current; false when there is none.
    bool Select(const char* field);
};
