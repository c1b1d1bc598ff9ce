// Writes the default data folder the game starts in:
//   <folder>/Database/Engine.dx9.database       loaded at engine start-up
//   <folder>/Database/Voidrunners.dx9.database  the game database ("Startup\Database")
// Each holds one sector with a Registry document of the start-up values; the engine database
// also holds the proxy models' sphere values ("ProxyModelSpheres"), the GLSL shaders of the
// overlay, the materials, the effects and post-processing, the overlay's three bitmap fonts,
// the default scene and the scene of the player's inventory; the game database also holds the
// default sound project "Default" and its tones.
//
// Usage: make_default_data <folder>

#include "OverlayFonts.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GlslShaderWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "support/ProxyModelSphereWriter.h"
#include "support/RegistryDocumentWriter.h"

#include <cstdio>
#include <string>

namespace {

// The default of the Registry value "Startup\Database".
constexpr const char* GameDatabaseName = "Voidrunners";

// The TrueType faces of the overlay fonts, where the build found them.
constexpr const char* OverlayFontRegular = OVERLAY_FONT_REGULAR;
constexpr const char* OverlayFontBold = OVERLAY_FONT_BOLD;

RegistryDocumentWriter StartupValues(bool withDatabase)
{
    RegistryDocumentWriter registry;
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    if (withDatabase) {
        registry.AddString(startup, "Database", GameDatabaseName);
        registry.AddBoolWord(startup, "IsGame", 1);
    }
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

bool WriteDatabase(const std::string& folder, const char* name, const RegistryDocumentWriter& registry,
                   bool withEngineAssets)
{
    DatabaseWriter database;
    const int32_t sector = database.AddSector();
    database.AddRegistryAsset(sector, name, registry);
    if (withEngineAssets) {
        database.AddDocument(sector, DatabaseWriter::TypeXml, DatabaseWriter::XmlVersion, "ProxyModelSpheres",
                             ProxyModelSphereWriter::Write());
        AddShaders(database, sector);
        if (!AddOverlayFonts(database, sector, OverlayFontRegular, OverlayFontBold))
            return false;
        DefaultSceneWriter::Add(database, sector);
        InventorySceneWriter::Add(database, sector);
    } else {
        DefaultSoundWriter::Add(database, sector);
    }
    if (database.WriteDatabase(folder, name))
        return true;
    std::fprintf(stderr, "make_default_data: cannot write %s\n", DatabaseWriter::DatabasePath(folder, name).c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_default_data <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = WriteDatabase(folder, "Engine", StartupValues(true), true) &&
        WriteDatabase(folder, GameDatabaseName, StartupValues(false), false);
    return written ? 0 : 1;
}
