// Writes <folder>/Database/Voidrunners.dx9.database: the game database of the default data,
// starting at the front end, whose page also holds the mission script as its "GlobalVars"
// (stepped once a frame by the game's TickGlobalVars).
//
// Usage: make_mission_database <folder>

#include "mission/MissionScript.h"

#include "support/DatabaseWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/InventoryDocumentWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mission_database <folder>\n");
        return 2;
    }
    DatabaseWriter database;
    GameDatabaseWriter::Add(database, GameDatabaseWriter::FrontEndName, "Checkpoint");
    InventorySceneWriter::Add(database, GameDatabaseWriter::LevelsSector);
    DefaultSoundWriter::Add(database, GameDatabaseWriter::LevelsSector);
    GameDatabaseWriter::AddLuaAsset(database, GameDatabaseWriter::FrontEndPage, "GlobalVars",
                                    std::string(MissionScript) + "function TickGlobalVars(dt) Mission:Update() end\n");
    if (!database.WriteDatabase(argv[1], GameDatabaseWriter::DatabaseName)) {
        std::fprintf(stderr, "make_mission_database: cannot write %s\n",
                     DatabaseWriter::DatabasePath(argv[1], GameDatabaseWriter::DatabaseName).c_str());
        return 1;
    }
    return 0;
}
