/*
 * Turns documents into database assets and places database files under a folder's Database
 * directory. The Add methods serialise a document at once, so later changes to it do not reach the
 * database.
 */
#include "support/DatabaseWriter.h"

#include "support/DocumentWriter.h"
#include "support/RegistryDocumentWriter.h"

#include <cstdio>
#include <filesystem>

void DatabaseWriter::AddDocument(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                                 const DocumentWriter& document, int16_t documentVersion, bool compressed)
{
    AddDocumentAsset(sector, type, version, name, document.Write(documentVersion, compressed));
}

void DatabaseWriter::AddRegistryAsset(int32_t sector, const std::string& name, const RegistryDocumentWriter& registry)
{
    AddDocumentAsset(sector, TypeRegistry, RegistryVersion, name, registry.Write());
}

std::string DatabaseWriter::DatabasePath(const std::string& folder, const std::string& name)
{
    return folder + "/Database/" + name + ".dx9.database";
}

bool DatabaseWriter::WriteDatabase(const std::string& folder, const std::string& name) const
{
    return WriteFile(DatabasePath(folder, name));
}

bool DatabaseWriter::WriteBytes(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = DatabasePath(folder, name);
    std::error_code error;
    // A failure here is not checked, because opening the file below then fails and returns false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // Empty input counts as written and leaves an empty file.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the test so that it happens even after a short write; it also reports
    // errors from flushing buffered bytes.
    return std::fclose(file) == 0 && written;
}
