// Writes the default data folder the game starts in:
//   <folder>/Database/Engine.dx9.database       loaded at engine start-up
//   <folder>/Database/Voidrunners.dx9.database  the game database ("Startup\Database")
// The engine database holds a Registry document of the start-up values, the proxy models'
// sphere values ("ProxyModelSpheres"), the GLSL shaders of the overlay, the materials, the
// effects and post-processing, and the overlay's three bitmap fonts. The game database holds
// the levels "FrontEnd" and "Sector_1", each a page of its own (GameDatabaseWriter); its first
// sector, kept across levels, also holds the player's inventory and the default sound project
// "Default" with its tones. The music streams from <folder>/Audio/Music.fsb (Ogg Vorbis), the
// menu's ambient sound from <folder>/Audio/Menu.fsb; the
// default movie is <folder>/Movies/Default.ogv (Ogg Theora, colour bars). The game starts in
// "FrontEnd", whose menu starts "Sector_1". The scripts are packed from the plain files of
// tools/mission: the front end's menu FrontEnd.lua, Sector_1's level script Sector_1.lua (it
// starts the match and the HUD and buys the shield on sale), its mission Sector_1_Mission.lua,
// the UI's script HudScript.lua, the player's object script Player1.lua and the AI craft's
// Raider.lua; the HUD's text table holds "MISSION_START".
//
// Usage: make_default_data <folder> [asset number [half]]
// With an asset number (counted from 0 over both databases) that asset is written with no
// bytes (with "half", with the first half of its bytes), and its name and the number of assets
// are printed: the data of the runs over damaged data (tools/cut-assets.sh).

#include "OverlayFonts.h"
#include "support/BuildPaths.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/GlslShaderWriter.h"
#include "support/GraphicsAssetWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "support/ProxyModelSphereWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "support/TheoraMovieWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The TrueType faces of the overlay fonts, where the build found them.
constexpr const char* OverlayFontRegular = OVERLAY_FONT_REGULAR;
constexpr const char* OverlayFontBold = OVERLAY_FONT_BOLD;

RegistryDocumentWriter StartupValues()
{
    RegistryDocumentWriter registry;
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Database", GameDatabaseWriter::DatabaseName);
    registry.AddBoolWord(startup, "IsGame", 1);
    registry.AddString(startup, "Level", "FrontEnd");
    registry.AddString(startup, "Checkpoint", "Checkpoint");
    return registry;
}

// The GLSL shaders the overlay, the materials, the effects and post-processing load.
void AddShaders(DatabaseWriter& database, int32_t sector)
{
    for (const GlslShaderWriter::Named& named : GlslShaderWriter::All())
        GraphicsAssetWriter::Add(database, sector, named.m_name, GraphicsAssetWriter::Write(named.m_shader));
}

bool Written(const DatabaseWriter& database, const std::string& folder, const char* name)
{
    if (database.WriteDatabase(folder, name))
        return true;
    std::fprintf(stderr, "make_default_data: cannot write %s\n", DatabaseWriter::DatabasePath(folder, name).c_str());
    return false;
}

bool WriteEngineDatabase(const std::string& folder)
{
    DatabaseWriter database;
    const int32_t sector = database.AddSector();
    database.AddRegistryAsset(sector, "Engine", StartupValues());
    database.AddDocument(sector, DatabaseWriter::TypeXml, DatabaseWriter::XmlVersion, "ProxyModelSpheres",
                         ProxyModelSphereWriter::Write());
    AddShaders(database, sector);
    if (!AddOverlayFonts(database, sector, OverlayFontRegular, OverlayFontBold))
        return false;
    return Written(database, folder, "Engine");
}

// The whole text file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return file.good() || file.eof() ? text : std::string();
}

// The game starts at the front end's fixed camera, under its menu.
bool WriteGameDatabase(const std::string& folder)
{
    const std::filesystem::path scriptPath =
        std::filesystem::path(vr_mission_folder) / (std::string(GameDatabaseWriter::LevelScriptName) + ".lua");
    const std::string levelScript = ReadText(scriptPath);
    if (levelScript.empty()) {
        std::fprintf(stderr, "make_default_data: cannot read %s\n", scriptPath.c_str());
        return false;
    }
    DatabaseWriter database;
    GameDatabaseWriter::Add(database, GameDatabaseWriter::FrontEndName, DefaultSceneWriter::CameraName, true,
                            levelScript);
    InventorySceneWriter::Add(database, GameDatabaseWriter::LevelsSector);
    DefaultSoundWriter::Add(database, GameDatabaseWriter::LevelsSector);
    return Written(database, folder, GameDatabaseWriter::DatabaseName);
}

bool WriteFile(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!bytes.empty() && file.good())
        return true;
    std::fprintf(stderr, "make_default_data: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const bool half = argc == 4 && std::string(argv[3]) == "half";
    if (argc != 2 && argc != 3 && !half) {
        std::fprintf(stderr, "usage: make_default_data <folder> [asset number [half]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (argc >= 3)
        DatabaseWriter::SetCutAsset(std::strtoll(argv[2], nullptr, 10), half);
    const bool written = WriteEngineDatabase(folder) && WriteGameDatabase(folder) &&
        WriteFile(folder, DefaultSoundWriter::StreamFile, DefaultSoundWriter::MusicStream()) &&
        WriteFile(folder, DefaultSoundWriter::MenuStreamFile, DefaultSoundWriter::MenuStream()) &&
        WriteFile(folder, TheoraMovieWriter::DefaultMovieFile,
                  TheoraMovieWriter::Encode(TheoraMovieWriter::DefaultMovie()));
    if (argc >= 3)
        std::printf("%s %lld\n", DatabaseWriter::GetCutAssetName().c_str(),
                    static_cast<long long>(DatabaseWriter::GetAssetsAdded()));
    return written ? 0 : 1;
}
