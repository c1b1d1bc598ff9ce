#pragma once

#include "datawriter/DatabaseFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class DocumentWriter;
class RegistryDocumentWriter;

// Database files for tests and the default data: the byte writer plus document assets made
// with the document writers, and files placed where the database looks for them.
//
//     DatabaseWriter db;
//     RegistryDocumentWriter reg;
//     reg.AddString(reg.AddKey(reg.RootKey(), "Startup"), "Level", "FrontEnd");
//     db.AddRegistryAsset(db.AddSector(), "Settings", reg);
//     db.WriteDatabase(folder, "Engine");   // folder/Database/Engine.dx9.database
class DatabaseWriter : public DatabaseFileWriter {
public:
    // Asset type ids and the versions the engine reads.
    static constexpr uint32_t TypeRegistry = 11;
    static constexpr uint32_t RegistryVersion = 1;
    static constexpr uint32_t TypeXml = 18;
    static constexpr uint32_t XmlVersion = 1;

    // The document as a document asset of the type (plain version 1006 unless given).
    void AddDocument(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                     const DocumentWriter& document, int16_t documentVersion = 1006, bool compressed = false);
    void AddRegistryAsset(int32_t sector, const std::string& name, const RegistryDocumentWriter& registry);

    // "<folder>/Database/<name>.dx9.database"; false when it cannot be written.
    static std::string DatabasePath(const std::string& folder, const std::string& name);
    bool WriteDatabase(const std::string& folder, const std::string& name) const;
    // The same place, for bytes a test changed.
    static bool WriteBytes(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes);
};
