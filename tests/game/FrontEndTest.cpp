#include "DefaultGameFixture.h"
#include "ModesDevice.h"

#include "anim/ModelEntity.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/database/AssetDatabaseFormat.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "game/BaseFolder.h"
#include "game/CampaignTable.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "game/ProfileDataJob.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/UIFlow.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"
#include "input/InputConstants.h"
#include "input/InputManager.h"
#include "input/OptionsSerializer.h"
#include "support/FakeFiles.h"
#include "support/GameDatabaseWriter.h"
#include "support/SaveFileWriter.h"
#include "ui/UIFrame.h"
#include "ui/UIManager.h"
#include "ui/UISelectable.h"
#include "ui/UISelectableGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#ifdef VR_DEFAULT_DATA

namespace {

// The ids the menu script gives its items.
constexpr int32_t StartId = 2001;
constexpr int32_t ContinueId = 2002;
constexpr int32_t QuitId = 2003;
constexpr int32_t LoadFailedId = 2004;
constexpr int32_t OptionsId = 2005;
constexpr const char* Mission = "Sector1StoryMission1";
constexpr uint64_t OwnUser = 0;
constexpr uint64_t OtherUser = 7;
constexpr int32_t SavedCredits = 4321;
constexpr int32_t SavedXP = 777;

// What a text item shows: its pieces, a space between two.
std::string Shown(UITextItem& item)
{
    VisualText& visual = item.GetVisualText();
    visual.Layout();
    std::string text;
    for (int32_t line = 0; line < visual.GetLineCount(); ++line) {
        const VisualText::Line& pieces = visual.GetLine(line);
        for (uint32_t i = 0; i < pieces.m_pieceCount; ++i) {
            if (!text.empty())
                text += ' ';
            const VisualText::Piece& piece = pieces.m_pieces[i];
            if (visual.IsWide())
                for (const char16_t* c = visual.GetWide(piece); *c != 0; ++c)
                    text += static_cast<char>(*c);
            else
                text += visual.GetNarrow(piece);
        }
    }
    return text;
}

// An input script of presses: each held one frame, the next four frames later.
class PressScript {
public:
    PressScript(const std::string& path, int firstFrame) : m_out(path), m_frame(firstFrame) { }
    void Press(const char* device, const char* name)
    {
        m_out << m_frame << ' ' << device << " down " << name << "\n"
              << m_frame + 1 << ' ' << device << " up " << name << "\n";
        m_frame += 4;
    }
    void Line(const char* line) { m_out << line << "\n"; }

private:
    std::ofstream m_out;
    int m_frame;
};

// The game on a copy of the default data folder, with the UI manager, the save slots and the
// input layer the game runs, keys and the mouse from the fake backend.
class FrontEndTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        CopyDefaultData();
        // One game pad on user 0 besides the keyboard and the mouse.
        m_input.controllers = {{true, 0, false}};
        m_input.gamepads[0] = {};
    }

    // The engine started; true once the front end's menu shows.
    bool StartAtTheMenu()
    {
        if (!Start() || !RunUntil(KTGame::StateRunning))
            return false;
        // The level's script starts the menu, which builds itself as it starts.
        return RunUntil([] { return UIManager::Instance().GetMenu()->GetItemCount() == 4; });
    }

    // One frame with the key down, then one with it up.
    void Press(uint8_t key)
    {
        m_input.SetKey(key, true);
        GetEngine().Frame();
        m_input.SetKey(key, false);
        GetEngine().Frame();
    }

    // The same with a button of the game pad.
    void PressPad(uint16_t button)
    {
        m_input.gamepads[0].state.buttons = button;
        GetEngine().Frame();
        m_input.gamepads[0].state.buttons = 0;
        GetEngine().Frame();
    }

    int32_t Highlighted() const
    {
        UISelectable* item = UIManager::Instance().GetMenu()->GetHighlighted();
        return item != nullptr ? item->GetId() : -1;
    }

    bool LoadFailedShown() const
    {
        UITextItem* text = UIManager::Instance().FindTextItem(LoadFailedId);
        return text != nullptr && text->IsVisible();
    }

    static InventoryEntity* Inventory()
    {
        EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(KTGame::InventoryEntityName);
        return handle != nullptr ? dynamic_cast<InventoryEntity*>(handle->GetEntity()) : nullptr;
    }

    static VRLevelStats* MissionStats()
    {
        return dynamic_cast<VRLevelStats*>(StatsManager::Instance().GetLevelStats(Mission));
    }

public:
    // Slot 0's files: a header and a body of the user, in the mission, the body's statistics
    // of that many records (the campaign's count unless given) with the saved XP, and an
    // inventory with the saved credits.
    void WriteSlot(uint64_t user, int32_t records = -1)
    {
        std::vector<save_files::Record> stats;
        const StatsManager& manager = StatsManager::Instance();
        const int32_t count = records >= 0 ? records : manager.GetNumLevelStats();
        for (int32_t i = 0; i < count; ++i) {
            save_files::Record record{manager.GetLevelStatsAtIndex(i)->GetMissionName()};
            if (record.mission == Mission)
                record.counters[VRLevelStats::XPEarned] = SavedXP;
            stats.push_back(record);
        }
        InventoryEntity saved;
        saved.SetCredits(SavedCredits);
        std::vector<uint8_t> inventory(save_files::InventorySize);
        uint8_t* cursor = inventory.data();
        ASSERT_EQ(saved.Save(cursor, save_files::InventorySize), save_files::InventorySize);
        WriteSlotFile("HEADER.DAT", save_files::Header(user, Mission, 0));
        WriteSlotFile("SAVE.DAT", save_files::Body(user, Mission, stats, inventory));
    }

    static void WriteSlotFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::string folder;
        ASSERT_TRUE(SaveDataManager::MakeSlotFolderPath(0, folder));
        std::filesystem::create_directories(folder);
        std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }
};

TEST_F(FrontEndTest, TheMenuShowsItsFourItems)
{
    ASSERT_TRUE(StartAtTheMenu());
    EXPECT_STREQ(m_game.GetDatabaseName(), GameDatabaseWriter::FrontEndName);
    UISelectableGroup* menu = UIManager::Instance().GetMenu();
    const struct
    {
        int32_t id;
        const char* text;
    } items[] = {{StartId, "Start"}, {ContinueId, "Continue"}, {OptionsId, "Options"}, {QuitId, "Quit"}};
    for (int32_t i = 0; i < 4; ++i) {
        auto* item = dynamic_cast<UISelectableText*>(menu->FindItem(items[i].id));
        ASSERT_NE(item, nullptr) << items[i].text;
        EXPECT_EQ(menu->GetIndexOfId(items[i].id), i);
        EXPECT_TRUE(item->IsVisible()) << items[i].text;
        EXPECT_EQ(Shown(*item->GetTextItem()), items[i].text);
    }
    EXPECT_FALSE(LoadFailedShown());
    EXPECT_EQ(Highlighted(), StartId);
}

// The options' ids: the first line's, the count of lines (with the resolution's and Back).
constexpr int32_t OptionsFirstId = 2010;
constexpr int32_t OptionsLines = 8;

// Where a text item's text is drawn on the screen: left, top, right, bottom.
struct DrawnBox
{
    float left, top, right, bottom;
};

DrawnBox Drawn(UITextItem& item)
{
    VisualText& visual = item.GetVisualText();
    visual.Layout();
    const VisualText::Bounds bounds = visual.GetTextBounds();
    const Vector at = item.GetWorldPosition();
    return {at.x + bounds.m_left, at.y + bounds.m_top, at.x + bounds.m_right, at.y + bounds.m_bottom};
}

// The screen's box around a model's bounds seen through the view, the back buffer that size.
DrawnBox ScreenBox(const ModelEntity& model, const View& view, float width, float height)
{
    Vector centre, half;
    model.GetBoundingBox(centre, half);
    Matrix world;
    model.GetWorldMatrix(world);
    DrawnBox box{width, height, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector local(centre.x + ((corner & 1) != 0 ? half.x : -half.x),
                           centre.y + ((corner & 2) != 0 ? half.y : -half.y),
                           centre.z + ((corner & 4) != 0 ? half.z : -half.z), 1.0f);
        const Vector seen = Matrix::TransformProjected(view.GetViewProjection(), Matrix::TransformPoint(world, local));
        const float x = (seen.x + 1.0f) / 2.0f * width;
        const float y = (1.0f - seen.y) / 2.0f * height;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    return box;
}

// The options screen opens on the dark sky beside the front end's lit hull: at each size the
// game is played at, none of its lines is drawn over the hull, where light text on the light
// faces cannot be read.
TEST_F(FrontEndTest, TheOptionsAreDrawnClearOfTheHullAtEverySize)
{
    const std::vector<platform::DisplayMode> modes = {{960, 540, 60, platform::GPU_FORMAT_X8R8G8B8},
                                                      {1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8},
                                                      {1920, 1080, 60, platform::GPU_FORMAT_X8R8G8B8}};
    ModesDevice device(modes);
    ASSERT_TRUE(StartAtTheMenu());
    UIManager& ui = UIManager::Instance();
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup("Hull");
    auto* hull = handle != nullptr ? dynamic_cast<ModelEntity*>(handle->GetEntity()) : nullptr;
    Viewport* viewport = SceneManager::Instance().GetFirstViewport();
    ASSERT_TRUE(hull != nullptr && viewport != nullptr);
    for (const platform::DisplayMode& mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.width << " x " << mode.height);
        ASSERT_TRUE(ModesDevice::Use(mode, m_services));
        GetEngine().Frame();
        GetEngine().Frame();
        // Down twice and Enter: Options.
        Press(platform::KeyCode::Down);
        Press(platform::KeyCode::Down);
        Press(platform::KeyCode::Return);
        const DrawnBox station =
            ScreenBox(*hull, viewport->GetView(), static_cast<float>(mode.width), static_cast<float>(mode.height));
        EXPECT_GT(station.right, static_cast<float>(mode.width) * 0.3f) << "the hull is in sight";
        EXPECT_LT(station.left, static_cast<float>(mode.width) * 0.5f) << "the hull is in sight";
        for (int32_t i = 0; i < OptionsLines; ++i) {
            UISelectableText* line = ui.FindSelectableText(OptionsFirstId + i);
            ASSERT_TRUE(line != nullptr && line->IsVisible()) << "line " << i;
            const DrawnBox drawn = Drawn(*line->GetTextItem());
            EXPECT_TRUE(drawn.left >= station.right || drawn.right <= station.left || drawn.top >= station.bottom ||
                        drawn.bottom <= station.top)
                << Shown(*line->GetTextItem()) << " drawn from " << drawn.left << ", " << drawn.top << " to "
                << drawn.right << ", " << drawn.bottom << " over the hull's " << station.left << ", " << station.top
                << " to " << station.right << ", " << station.bottom;
            EXPECT_LE(drawn.right, static_cast<float>(mode.width)) << Shown(*line->GetTextItem());
        }
        // Esc leaves the options for the menu.
        Press(platform::KeyCode::Escape);
        ASSERT_EQ(Highlighted(), OptionsId);
        Press(platform::KeyCode::Up);
        Press(platform::KeyCode::Up);
        ASSERT_EQ(Highlighted(), StartId);
    }
}

// What a press does in the menu.
enum MenuMove : int32_t { MoveDown, MoveUp, Accept };

// The menu's inputs on one device, by move: the keyboard's arrows and Enter, or the game pad's
// d-pad and A.
struct MenuDevice
{
    const char* name;
    bool pad;
    uint16_t inputs[3];
};

void PrintTo(const MenuDevice& device, std::ostream* out)
{
    *out << device.name;
}

class FrontEndMenuDeviceTest : public FrontEndTest, public testing::WithParamInterface<MenuDevice> {
protected:
    void Press(int32_t move)
    {
        const MenuDevice& device = GetParam();
        if (device.pad)
            PressPad(device.inputs[move]);
        else
            FrontEndTest::Press(static_cast<uint8_t>(device.inputs[move]));
    }
};

TEST_P(FrontEndMenuDeviceTest, MovesTheHighlightAndChoosesStart)
{
    ASSERT_TRUE(StartAtTheMenu());
    // Start first; down moves on (and wraps), up moves back.
    EXPECT_EQ(Highlighted(), StartId);
    const struct
    {
        int32_t move;
        int32_t highlighted;
    } steps[] = {{MoveDown, ContinueId}, {MoveDown, OptionsId}, {MoveDown, QuitId},   {MoveDown, StartId},
                 {MoveUp, QuitId},       {MoveUp, OptionsId},   {MoveUp, ContinueId}, {MoveUp, StartId}};
    for (const auto& step : steps) {
        Press(step.move);
        EXPECT_EQ(Highlighted(), step.highlighted) << "after move " << step.move;
    }
    EXPECT_EQ(m_game.GetState(), KTGame::StateRunning);
    EXPECT_STREQ(m_game.GetDatabaseName(), GameDatabaseWriter::FrontEndName) << "moving chooses nothing";

    Press(Accept);
    EXPECT_TRUE(RunUntil([this] {
        return m_game.GetState() == KTGame::StateRunning &&
            std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::Sector1Name;
    })) << "state "
        << m_game.GetState() << " in " << m_game.GetDatabaseName();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FrontEndMenuDeviceTest,
    testing::Values(
        MenuDevice{"Keyboard", false, {platform::KeyCode::Down, platform::KeyCode::Up, platform::KeyCode::Return}},
        MenuDevice{"Pad",
                   true,
                   {platform::GamepadButton::DPadDown, platform::GamepadButton::DPadUp, platform::GamepadButton::A}}),
    [](const testing::TestParamInfo<MenuDevice>& info) { return std::string(info.param.name); });

TEST_F(FrontEndTest, StartFliesSector1FromItsSpawn)
{
    ASSERT_TRUE(StartAtTheMenu());
    Press(platform::KeyCode::Return);
    ASSERT_TRUE(RunUntil([this] {
        return m_game.GetState() == KTGame::StateRunning &&
            std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::Sector1Name;
    }));
    EXPECT_STREQ(m_game.GetCheckpointName(), GameDatabaseWriter::Sector1Checkpoint);
    // The level script places the player's craft on its first frame.
    EXPECT_TRUE(RunUntil([this] { return m_game.GetLocalPlayerCharacter() != nullptr; }));
    EXPECT_EQ(UIManager::Instance().FindSelectableText(StartId), nullptr) << "the menu's items went with it";
}

// The menu's text items go back to their pool with the places it gave them; the HUD's opening
// line, from the same pool, is drawn centred on the primary notifier at the top of the safe
// rectangle all the same, and a notice posted to the notifier centred just below it.
TEST_F(FrontEndTest, TheHudAfterTheMenuCentresItsOpeningLineAndNoticesOnTheNotifier)
{
    constexpr int32_t MissionTextId = 10;
    constexpr float NotifierDrop = 24.0f;
    ASSERT_TRUE(StartAtTheMenu());
    Press(platform::KeyCode::Return);
    UIManager& ui = UIManager::Instance();
    ASSERT_TRUE(RunUntil([this, &ui] {
        return std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::Sector1Name &&
            ui.FindTextItem(MissionTextId) != nullptr;
    }));
    UITextItem* text = ui.FindTextItem(MissionTextId);
    ASSERT_NE(text, nullptr);
    const std::u16string_view line = GameDatabaseWriter::MissionStartText;
    EXPECT_EQ(Shown(*text), std::string(line.begin(), line.end()));
    const SafeRect safe = GetRunningSafeRect();
    const Vector notifier = ui.GetPrimaryNotifier()->GetWorldPosition();
    const float centre = static_cast<float>(safe.m_left + safe.m_right) / 2.0f;
    EXPECT_FLOAT_EQ(notifier.x, centre);
    // The HUD's sizes are those of 720 lines, scaled to the back buffer's height.
    const float scale = static_cast<float>(safe.m_top + safe.m_bottom) / 720.0f;
    EXPECT_FLOAT_EQ(notifier.y, static_cast<float>(safe.m_top) + NotifierDrop * scale);
    const DrawnBox opening = Drawn(*text);
    EXPECT_NEAR((opening.left + opening.right) / 2.0f, centre, 1.0f);
    EXPECT_GE(opening.left, static_cast<float>(safe.m_left));
    EXPECT_LE(opening.right, static_cast<float>(safe.m_right));
    EXPECT_FLOAT_EQ(opening.top, notifier.y);

    // A notice as the mission posts it: text, priority, three words, seconds, three words.
    LuaEventArgs args;
    args.AddString("Raiders inbound");
    for (int i = 0; i < 4; ++i)
        args.AddInt(0);
    args.AddFloat(3.0f);
    for (int i = 0; i < 3; ++i)
        args.AddInt(0);
    ASSERT_NE(ui.GetChannel(), nullptr);
    ui.GetChannel()->SendEvent("UINotification", args.GetBuffer(), args.GetArgsSize());
    GetEngine().Frame();
    auto* notice = dynamic_cast<UINotificationText*>(ui.GetPrimaryNotifier()->GetCurrentNotification());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsVisible());
    const DrawnBox below = Drawn(*notice->GetTextItem());
    EXPECT_NEAR((below.left + below.right) / 2.0f, centre, 1.0f);
    EXPECT_FLOAT_EQ(below.top, opening.bottom);
}

TEST_F(FrontEndTest, ContinueGoesOnInTheSavedMissionWithTheSavedState)
{
    ASSERT_TRUE(StartAtTheMenu());
    WriteSlot(OwnUser);
    ASSERT_NE(Inventory(), nullptr);
    ASSERT_NE(Inventory()->GetCredits(), SavedCredits);
    Press(platform::KeyCode::Down);
    Press(platform::KeyCode::Return);
    ASSERT_TRUE(RunUntil([this] {
        return m_game.GetState() == KTGame::StateRunning &&
            std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::Sector1Name;
    })) << "state "
        << m_game.GetState() << " in " << m_game.GetDatabaseName();
    EXPECT_STREQ(m_game.GetMissionName(), Mission);
    EXPECT_STREQ(m_game.GetCheckpointName(), GameDatabaseWriter::Sector1Checkpoint);
    // The level script places the player's craft on its first frame.
    EXPECT_TRUE(RunUntil([this] { return m_game.GetLocalPlayerCharacter() != nullptr; }));
    ASSERT_NE(Inventory(), nullptr);
    // The level script then buys the shield on sale (300) when the saved inventory lacks it.
    const int32_t credits = Inventory()->GetCredits();
    EXPECT_TRUE(credits == SavedCredits || credits == SavedCredits - 300) << credits;
    ASSERT_NE(MissionStats(), nullptr);
    EXPECT_EQ(MissionStats()->GetCounter(VRLevelStats::XPEarned), SavedXP);
}

// Slot 0 as a case leaves it.
struct BadSlot
{
    const char* name;
    void (*prepare)(FrontEndTest&);
    const char* notice;
};

constexpr const char* LoadFailed = "The saved game could not be loaded.";

class FrontEndBadSlotTest : public FrontEndTest, public testing::WithParamInterface<BadSlot> { };

TEST_P(FrontEndBadSlotTest, ContinueSaysWhyTheSlotCannotBeLoadedAndRestoresNothing)
{
    ASSERT_TRUE(StartAtTheMenu());
    GetParam().prepare(*this);
    ASSERT_NE(Inventory(), nullptr);
    const int32_t credits = Inventory()->GetCredits();
    ASSERT_NE(MissionStats(), nullptr);
    const int32_t xp = MissionStats()->GetCounter(VRLevelStats::XPEarned);
    ASSERT_NE(xp, SavedXP);
    Press(platform::KeyCode::Down);
    Press(platform::KeyCode::Return);
    ASSERT_TRUE(RunUntil([this] { return LoadFailedShown(); }));
    UITextItem* text = UIManager::Instance().FindTextItem(LoadFailedId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Shown(*text), GetParam().notice);
    // A few frames more: the menu stays, nothing of the slot reached the game.
    for (int i = 0; i < 10; ++i)
        GetEngine().Frame();
    EXPECT_EQ(m_game.GetState(), KTGame::StateRunning);
    EXPECT_STREQ(m_game.GetDatabaseName(), GameDatabaseWriter::FrontEndName);
    EXPECT_EQ(Highlighted(), ContinueId);
    EXPECT_EQ(Inventory()->GetCredits(), credits);
    EXPECT_EQ(MissionStats()->GetCounter(VRLevelStats::XPEarned), xp);
    // The menu still answers: the highlight moves.
    Press(platform::KeyCode::Down);
    EXPECT_EQ(Highlighted(), OptionsId);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, FrontEndBadSlotTest,
    testing::Values(BadSlot{"Missing", [](FrontEndTest&) {}, "No saved game."},
                    BadSlot{"DamagedStatistics", [](FrontEndTest& test) { test.WriteSlot(OwnUser, 5); }, LoadFailed},
                    BadSlot{"CutBody",
                            [](FrontEndTest& test) {
                                test.WriteSlot(OwnUser);
                                FrontEndTest::WriteSlotFile("SAVE.DAT", std::vector<uint8_t>(100, 0));
                            },
                            LoadFailed},
                    BadSlot{"CutHeader",
                            [](FrontEndTest& test) {
                                test.WriteSlot(OwnUser);
                                FrontEndTest::WriteSlotFile("HEADER.DAT", std::vector<uint8_t>(10, 0));
                            },
                            LoadFailed},
                    BadSlot{"AnotherUsers", [](FrontEndTest& test) { test.WriteSlot(OtherUser); }, LoadFailed}),
    [](const testing::TestParamInfo<BadSlot>& info) { return std::string(info.param.name); });

// Sector_1's page of the copied game database as a case leaves it before Start is chosen.
struct BadLevel
{
    const char* name;
    void (*damage)(FrontEndTest&);
};

class FrontEndBadLevelTest : public FrontEndTest, public testing::WithParamInterface<BadLevel> {
public:
    std::string DatabasePath() const
    {
        return m_data.Path() + "/Database/" + GameDatabaseWriter::DatabaseName + ".dx9.database";
    }

    // The file offsets of Sector_1's directory and of its compressed data after it.
    void Sector1Offsets(uint64_t& directory, uint64_t& data) const
    {
        std::ifstream file(DatabasePath(), std::ios::binary);
        std::vector<char> page(DatabasePageSize);
        file.read(page.data(), static_cast<std::streamsize>(page.size()));
        SectorRecord record;
        std::memcpy(&record,
                    page.data() + sizeof(DatabaseHeader) + GameDatabaseWriter::Sector1Page * sizeof(SectorRecord),
                    sizeof(record));
        const uint64_t block = uint64_t{record.m_assetCount} * sizeof(AssetRecord) +
            (uint64_t{record.m_indexMask} + 1) * sizeof(AssetIndexEntry);
        directory = record.m_directoryOffset;
        data = directory + (block + DatabasePageSize - 1) / DatabasePageSize * DatabasePageSize;
    }

    void Overwrite(uint64_t at, const std::vector<uint8_t>& bytes) const
    {
        std::fstream file(DatabasePath(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    static bool LevelLoadFailed()
    {
        const RegistryValue* failed = GetRegistry().FindValue(KTGame::LevelLoadFailedKey, KTGame::LevelLoadFailedName);
        return failed != nullptr && failed->GetBool();
    }

    // Start chosen; true once the menu is back with the level's notice, within a second of
    // the database giving the level up.
    bool StartFailsBackToTheMenu()
    {
        Press(platform::KeyCode::Return);
        if (!RunUntil([] { return LevelLoadFailed(); }))
            return false;
        if (m_transientFault)
            m_files.Clear();
        const auto failedAt = std::chrono::steady_clock::now();
        if (!RunUntilWithin([] { return UIManager::Instance().GetMenu()->GetItemCount() == 4; },
                            std::chrono::seconds(5)))
            return false;
        EXPECT_LT(std::chrono::steady_clock::now() - failedAt, std::chrono::seconds(1));
        EXPECT_STREQ(m_game.GetDatabaseName(), GameDatabaseWriter::FrontEndName);
        EXPECT_TRUE(LoadFailedShown());
        UITextItem* text = UIManager::Instance().FindTextItem(LoadFailedId);
        return text != nullptr && Shown(*text) == "The level could not be loaded.";
    }

    FakeFiles m_files;
    // The fault lasts only until the level is given up, so that the front end loads again.
    bool m_transientFault = false;
};

TEST_P(FrontEndBadLevelTest, StartGivesTheMenuBackWithANoticeAndQuitStillEnds)
{
    GetParam().damage(*this);
    ASSERT_TRUE(StartAtTheMenu());
    if (m_transientFault)
        m_files.Fail(FakeFiles::Operation::Read, std::string(GameDatabaseWriter::DatabaseName) + ".dx9.database", 1117);
    testing::internal::CaptureStderr();
    const bool first = StartFailsBackToTheMenu();
    if (first && m_transientFault)
        m_files.Fail(FakeFiles::Operation::Read, std::string(GameDatabaseWriter::DatabaseName) + ".dx9.database", 1117);
    // Start again: the same notice and the menu again.
    const bool second = first && StartFailsBackToTheMenu();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first) << err;
    EXPECT_TRUE(second) << err;
    EXPECT_NE(err.find("\"Sector_1\" could not be loaded; back to the front end"), std::string::npos) << err;
    EXPECT_FALSE(GetEngine().IsQuitRequested());
    EXPECT_EQ(Highlighted(), StartId);
    Press(platform::KeyCode::Down);
    Press(platform::KeyCode::Down);
    Press(platform::KeyCode::Down);
    EXPECT_EQ(Highlighted(), QuitId);
    Press(platform::KeyCode::Return);
    EXPECT_TRUE(GetEngine().IsQuitRequested());
    EXPECT_EQ(GetEngine().GetExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FrontEndBadLevelTest,
    testing::Values(
        BadLevel{"DamagedData",
                 [](FrontEndTest& test) {
                     auto& self = static_cast<FrontEndBadLevelTest&>(test);
                     uint64_t directory = 0;
                     uint64_t data = 0;
                     self.Sector1Offsets(directory, data);
                     self.Overwrite(data, std::vector<uint8_t>(64, 0xFF));
                 }},
        BadLevel{"DamagedDirectory",
                 [](FrontEndTest& test) {
                     auto& self = static_cast<FrontEndBadLevelTest&>(test);
                     uint64_t directory = 0;
                     uint64_t data = 0;
                     self.Sector1Offsets(directory, data);
                     // The first asset's data offset far past the sector's data.
                     self.Overwrite(directory + offsetof(AssetRecord, m_cpuOffset), {0xFF, 0xFF, 0xFF, 0x7F});
                 }},
        BadLevel{"ReadError",
                 [](FrontEndTest& test) { static_cast<FrontEndBadLevelTest&>(test).m_transientFault = true; }}),
    [](const testing::TestParamInfo<BadLevel>& info) { return std::string(info.param.name); });

TEST_F(FrontEndTest, AClickOnQuitEndsTheGame)
{
    ASSERT_TRUE(StartAtTheMenu());
    UISelectable* quit = UIManager::Instance().GetMenu()->FindItem(QuitId);
    ASSERT_NE(quit, nullptr);
    UIHotSpot* spot = quit->GetHotSpot();
    ASSERT_NE(spot, nullptr);
    const Vector at = quit->GetWorldPosition();
    const int32_t x = static_cast<int32_t>(at.x + (spot->GetLeft() + spot->GetRight()) / 2.0f);
    const int32_t y = static_cast<int32_t>(at.y + (spot->GetTop() + spot->GetBottom()) / 2.0f);
    ASSERT_TRUE(quit->IsInHotSpot(static_cast<float>(x), static_cast<float>(y)));

    // The pointer over Quit highlights it; the click chooses it.
    m_input.cursorX = x;
    m_input.cursorY = y;
    GetEngine().Frame();
    EXPECT_EQ(Highlighted(), QuitId);
    EXPECT_FALSE(GetEngine().IsQuitRequested());
    m_input.mouse.buttons[0] = 0x80;
    GetEngine().Frame();
    m_input.mouse.buttons[0] = 0;
    EXPECT_TRUE(GetEngine().IsQuitRequested());
    EXPECT_FALSE(GetEngine().Frame());
}

// The options screen played by an input script, keys and the pad's d-pad: each line's value
// stepped, Back, and the profile saved with them; the next start reads them back from it.
TEST_F(FrontEndTest, OptionsChangedInTheMenuAreInTheProfileAndTheNextStartHasThem)
{
    // The game's own profile job and options stream, over two display modes.
    OptionsSerializer serializer;
    auto start = [&]() {
        m_services.m_displayModes = {{1280, 720, 60, 22}, {1920, 1080, 60, 22}};
        InstallGameServices();
        m_slots.Install(&ServiceTable::m_profileWorkerService, &ProfileDataJob::Instance());
        m_slots.Install(&ServiceTable::m_optionsService, &serializer);
        return StartInstalled() && RunUntil([] { return UIManager::Instance().GetMenu()->GetItemCount() == 4; });
    };
    // Down twice and Enter: Options. Then by line: sound down, music down, interface down twice,
    // sensitivity up, inverted pitch toggled, the pad's configuration up (on the pad), the
    // resolution up, and Back.
    const std::string script = m_data.Path() + "/options.input";
    {
        PressScript out(script, 60);
        auto key = [&](const char* name) { out.Press("key", name); };
        for (const char* name : {"down", "down", "enter", "left", "down", "left", "down", "left", "left", "down",
                                 "right", "down", "enter", "down"})
            key(name);
        out.Press("pad 0", "right");
        for (const char* name : {"down", "right", "down", "enter"})
            key(name);
    }
    struct Values
    {
        float sound, music, ui, pointer;
        bool invert;
        int32_t pad, width, height;
    };
    auto read = []() {
        const char* key = "Shared_Game_Data\\Options";
        Registry& r = GetRegistry();
        return Values{r.FindValue(key, "SoundVolume")->GetFloat(), r.FindValue(key, "MusicVolume")->GetFloat(),
                      r.FindValue(key, "UIVolume")->GetFloat(),    r.FindValue(key, "PointerSensitivity")->GetFloat(),
                      r.FindValue(key, "InvertYAxis")->GetBool(),  r.FindValue(key, "ControllerConfig")->GetInt(),
                      r.FindValue(key, "ScreenWidth")->GetInt(),   r.FindValue(key, "ScreenHeight")->GetInt()};
    };

    InputScriptRun run;
    ASSERT_TRUE(run.Load(script.c_str()));
    Finish();
    Prepare(&run);
    ASSERT_TRUE(start());
    const Values before = read();
    for (int frame = 0; frame < 200; ++frame)
        GetEngine().Frame();
    ProfileDataJob::Instance().WaitUntilIdle();
    const Values chosen = read();
    EXPECT_NEAR(chosen.sound, before.sound - 0.1f, 1e-4f);
    EXPECT_NEAR(chosen.music, before.music - 0.1f, 1e-4f);
    EXPECT_NEAR(chosen.ui, before.ui - 0.2f, 1e-4f);
    EXPECT_NEAR(chosen.pointer, before.pointer + 0.1f, 1e-4f);
    EXPECT_NE(chosen.invert, before.invert);
    EXPECT_EQ(chosen.pad, before.pad % 3 + 1);
    EXPECT_EQ(chosen.width, 1920);
    EXPECT_EQ(chosen.height, 1080);
    EXPECT_EQ(m_services.CallsStartingWith("Renderer::RequestResolutionChange").size(), 1u);
    EXPECT_EQ(UIManager::Instance().GetMenu()->GetHighlighted()->GetId(), OptionsId) << "Back gives the menu back";

    // The profile's bytes: the version word, then the inverted pitch, the sound, interface and
    // music volumes, brightness, gamma, the pad's configuration, the screen's size, ..., the
    // pointer's sensitivity.
    std::vector<uint8_t> bytes(2048);
    std::string path;
    ASSERT_TRUE(MakeBaseFolderPath("PRO-DATA.DAT", 1024, path));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 2048);
    auto word = [&](size_t at) {
        int32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    auto real = [&](size_t at) {
        float value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    EXPECT_EQ(word(0), OptionsSerializer::Version);
    EXPECT_EQ(word(4), chosen.invert ? 1 : 0);
    EXPECT_FLOAT_EQ(real(8), chosen.sound);
    EXPECT_FLOAT_EQ(real(12), chosen.ui);
    EXPECT_FLOAT_EQ(real(16), chosen.music);
    EXPECT_EQ(word(28), chosen.pad);
    EXPECT_EQ(word(32), 1920);
    EXPECT_EQ(word(36), 1080);
    EXPECT_FLOAT_EQ(real(56), chosen.pointer);

    // The next start, on a fresh Registry, takes them from the profile.
    Finish();
    Prepare();
    ASSERT_TRUE(start());
    const Values again = read();
    EXPECT_FLOAT_EQ(again.sound, chosen.sound);
    EXPECT_FLOAT_EQ(again.music, chosen.music);
    EXPECT_FLOAT_EQ(again.ui, chosen.ui);
    EXPECT_FLOAT_EQ(again.pointer, chosen.pointer);
    EXPECT_EQ(again.invert, chosen.invert);
    EXPECT_EQ(again.pad, chosen.pad);
    EXPECT_EQ(again.width, 1920);
    EXPECT_EQ(again.height, 1080);
    // The mouse's speed outlives the input layer's backend, and the profile the folder: the next
    // test starts as before.
    InputManager::Instance().SetPointerSensitivity(VIDevice::Mouse, 0, before.pointer);
    std::filesystem::remove(path);
}

// In the level the pause menu's Options, played by an input script: the sound down and the
// resolution up, Back, Esc to resume; the profile has both, and the HUD is laid out again for
// the back buffer's new size.
TEST_F(FrontEndTest, OptionsFromThePauseMenuAreKeptAndTheHudIsLaidOutForTheNewSize)
{
    constexpr int32_t StatusPanelId = 40;
    constexpr int32_t HullTrackId = 44;
    constexpr int32_t ResumeId = 22;
    constexpr int32_t OptionsFrameId = 27;
    OptionsSerializer serializer;
    // Start; in the level Esc, down twice to Options and Enter; the sound down, down six lines to
    // the resolution and up; Esc leaves the options and Esc again resumes.
    const std::string script = m_data.Path() + "/pause-options.input";
    {
        PressScript out(script, 100);
        auto key = [&](const char* name) { out.Press("key", name); };
        out.Line("50 key down enter");
        out.Line("51 key up enter");
        for (const char* name : {"esc", "down", "down", "enter", "left", "down", "down", "down", "down", "down", "down",
                                 "right", "esc", "esc"})
            key(name);
    }
    InputScriptRun run;
    ASSERT_TRUE(run.Load(script.c_str()));
    Finish();
    Prepare(&run);
    const char* key = "Shared_Game_Data\\Options";
    m_services.m_displayModes = {{1280, 720, 60, 22}, {1920, 1080, 60, 22}};
    // The recording renderer's back buffer takes the mode asked for, as the device does.
    m_services.m_onCall = [this, key](const std::string& call) {
        if (call != "Renderer::RequestResolutionChange")
            return;
        m_services.m_backBufferWidth = static_cast<uint32_t>(GetRegistry().FindValue(key, "ScreenWidth")->GetInt());
        m_services.m_backBufferHeight = static_cast<uint32_t>(GetRegistry().FindValue(key, "ScreenHeight")->GetInt());
    };
    InstallGameServices();
    m_slots.Install(&ServiceTable::m_profileWorkerService, &ProfileDataJob::Instance());
    m_slots.Install(&ServiceTable::m_optionsService, &serializer);
    ASSERT_TRUE(StartInstalled());
    const float soundBefore = GetRegistry().FindValue(key, "SoundVolume")->GetFloat();
    UIManager& ui = UIManager::Instance();
    // The hull's bar: its width and its centre; the status panel's bottom.
    struct Layout
    {
        float width = 0.0f, centre = 0.0f, bottom = 0.0f;
    };
    auto layout = [&ui]() {
        UIFrame* track = ui.FindFrame(HullTrackId);
        UIFrame* panel = ui.FindFrame(StatusPanelId);
        if (track == nullptr || panel == nullptr)
            return Layout{};
        return Layout{track->GetWidth(), track->GetWorldTranslation().x + track->GetWidth() / 2.0f,
                      panel->GetWorldTranslation().y + panel->GetHeight()};
    };
    Layout before;
    bool optionsShown = false;
    for (int frame = 0; frame < 220; ++frame) {
        GetEngine().Frame();
        if (frame == 99)
            before = layout();
        if (UIFrame* options = ui.FindFrame(OptionsFrameId); options != nullptr && options->IsVisible())
            optionsShown = true;
    }
    ProfileDataJob::Instance().WaitUntilIdle();
    EXPECT_EQ(std::string(m_game.GetDatabaseName()), GameDatabaseWriter::Sector1Name);
    EXPECT_TRUE(optionsShown);
    EXPECT_FALSE(SceneManager::Instance().IsUIPaused()) << "resumed";
    EXPECT_NEAR(GetRegistry().FindValue(key, "SoundVolume")->GetFloat(), soundBefore - 0.1f, 1e-4f);
    EXPECT_EQ(GetRegistry().FindValue(key, "ScreenWidth")->GetInt(), 1920);
    EXPECT_EQ(m_services.CallsStartingWith("Renderer::RequestResolutionChange").size(), 1u);

    // The profile's bytes: the sound volume and the screen's size.
    std::vector<uint8_t> bytes(2048);
    std::string path;
    EXPECT_TRUE(MakeBaseFolderPath("PRO-DATA.DAT", 1024, path));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 2048);
    float sound = 0.0f;
    int32_t size[2] = {0, 0};
    std::memcpy(&sound, bytes.data() + 8, 4);
    std::memcpy(size, bytes.data() + 32, 8);
    EXPECT_NEAR(sound, soundBefore - 0.1f, 1e-4f);
    EXPECT_EQ(size[0], 1920);
    EXPECT_EQ(size[1], 1080);

    // 960 x 540 before, 1920 x 1080 after: the sizes of 720 lines scaled, on the safe rectangle.
    const SafeRect small = SafeRectOf(960, 540);
    EXPECT_FLOAT_EQ(before.width, 165.0f);
    EXPECT_FLOAT_EQ(before.centre, static_cast<float>(small.m_left + small.m_right) / 2.0f);
    EXPECT_FLOAT_EQ(before.bottom, static_cast<float>(small.m_bottom));
    const SafeRect large = GetRunningSafeRect();
    EXPECT_EQ(large.m_right + large.m_left, 1920);
    const Layout after = layout();
    EXPECT_FLOAT_EQ(after.width, 330.0f);
    EXPECT_FLOAT_EQ(after.centre, 960.0f);
    EXPECT_FLOAT_EQ(after.bottom, static_cast<float>(large.m_bottom));
    EXPECT_FLOAT_EQ(ui.GetReticle()->GetReticleX(), 960.0f) << "the reticle at the new centre";
    UISelectable* resume = ui.GetPopupMenu()->FindItem(ResumeId);
    EXPECT_TRUE(resume != nullptr && resume->GetWorldPosition().x == 960.0f) << "the pause menu too";

    // The run's input goes before the run does.
    Finish();
    m_services.m_onCall = nullptr;
    std::filesystem::remove(path);
}

} // namespace

#endif
