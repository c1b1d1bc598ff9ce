#pragma once

#include "core/DataReader.h"
#include "core/FieldReader.h"

// Runs read with the reader on the child "_Object" of that name and type, then puts the
// reader's node back; nothing when the child is missing.
template <typename Read> void ReadChildObject(FieldReader& fields, const char* name, const char* typeName, Read read)
{
    DataReader& reader = fields.GetReader();
    const DocumentNode* saved = reader.GetCurrentNode();
    if (const DocumentNode* child = fields.FindObject(name, typeName)) {
        reader.SetCurrentNode(child);
        read();
    }
    reader.SetCurrentNode(saved);
}
