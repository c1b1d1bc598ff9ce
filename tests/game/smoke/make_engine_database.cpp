// Writes <folder>/Database/Engine.dx9.database with the start-up values of the default data
// and one more float value, for the smoke tests of bad settings.
//
// Usage: make_engine_database <folder> <key> <value name> <float>

#include "support/DatabaseWriter.h"
#include "support/RegistryDocumentWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_engine_database <folder> <key> <value name> <float>\n");
        return 2;
    }
    const std::string folder = argv[1];
    char* end = nullptr;
    const float value = std::strtof(argv[4], &end);
    if (end == argv[4] || *end != '\0') {
        std::fprintf(stderr, "make_engine_database: %s is not a number\n", argv[4]);
        return 2;
    }

    RegistryDocumentWriter registry;
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Database", "Voidrunners");
    registry.AddBoolWord(startup, "IsGame", 1);
    registry.AddString(startup, "Level", "FrontEnd");
    registry.AddString(startup, "Checkpoint", "Checkpoint");
    registry.AddFloat(registry.AddKey(registry.RootKey(), argv[2]), argv[3], value);

    DatabaseWriter database;
    database.AddRegistryAsset(database.AddSector(), "Engine", registry);
    if (!database.WriteDatabase(folder, "Engine")) {
        std::fprintf(stderr, "make_engine_database: cannot write %s\n",
                     DatabaseWriter::DatabasePath(folder, "Engine").c_str());
        return 1;
    }
    return 0;
}
