#include "DefaultGameFixture.h"

#include "audio/FmodEventAsset.h"
#include "audio/SoundInstance.h"
#include "audio/SoundManager.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/RenderServices.h"
#include "engine/services/ServiceTable.h"
#include "game/AchievementManager.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "game/LevelSelection.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "input/InputManager.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/store/LocalStorePlatform.h"
#include "render/CodeEffectManager.h"
#include "render/EffectList.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEffect.h"
#include "render/RenderCommands.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "support/BuildPaths.h"
#include "support/DefaultSceneWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "ui/OverlayRecord.h"
#include "ui/UIFrame.h"
#include "ui/UIManager.h"
#include "ui/UINotification.h"
#include "ui/UINotificationGroup.h"
#include "ui/UIReticle.h"
#include "ui/UISelectable.h"
#include "ui/UISelectableGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef VR_DEFAULT_DATA

namespace {

constexpr const char* StoryMission = "Sector1StoryMission1";
constexpr const char* Raiders[] = {"Raider1", "Raider2", "Raider3"};
// The game's states through three levels: the database, then each level requested, loading and
// running.
const std::vector<int32_t> ThreeLevelsFlow = {
    KTGame::StateLoadingDatabase, KTGame::StateLevelRequested, KTGame::StateLoadingLevel, KTGame::StateRunning,
    KTGame::StateLevelRequested,  KTGame::StateLoadingLevel,   KTGame::StateRunning,      KTGame::StateLevelRequested,
    KTGame::StateLoadingLevel,    KTGame::StateRunning};
// The HUD's text items: the opening line, the objective and the hull.
constexpr int32_t HudOpeningId = 10;
constexpr int32_t HudObjectiveId = 11;
constexpr int32_t HudHullId = 12;
constexpr int32_t HudShieldId = 13;
constexpr int32_t HudHullLowId = 46;
constexpr int32_t HudFlashFirstId = 50;
constexpr int32_t HudLockId = 55;
// The pause menu's title, items and backdrop; the win screen's frame, title and first line.
constexpr int32_t PauseTitleId = 21;
constexpr int32_t PauseBackdropId = 25;
constexpr int32_t PauseItemIds[] = {22, 23, 26, 24};
constexpr int32_t WinFrameId = 30;
constexpr int32_t WinTitleId = 32;
constexpr int32_t WinFirstLineId = 33;
// The front end's line for a slot that cannot be loaded.
constexpr int32_t FrontEndLoadFailedId = 2004;
// A frame of the combat run after its first kill (Raider2's, by the heavy volley; its bounty is
// 150), on the way to the next raider.
constexpr int32_t OneKillInput = 230;
constexpr int32_t FirstKillBounty = 150;
// The mission's notice of a save made at the checkpoint.
constexpr const char16_t* SavedNotice = u"Checkpoint reached: progress saved";

// The craft's net variable, or the fallback while it has none.
float NetFloat(const Entity* craft, const char* name, float fallback)
{
    return craft != nullptr && craft->GetNetVarHandle(name) >= 0 ? craft->GetNetVarFloat(name) : fallback;
}
int32_t NetInt(Entity* craft, const char* name, int32_t fallback)
{
    return craft != nullptr && craft->GetNetVarHandle(name) >= 0 ? craft->GetNetVarInt(name) : fallback;
}

// The least contrast of a text colour with a backdrop laid over any scene, from black to white:
// the ratio of their relative luminances (each plus 0.05), 1 when some scene matches the text.
// Display colours.
float WorstContrast(const ColorRGBA& text, const ColorRGBA& backdrop)
{
    const auto linear = [](float c) {
        c /= 255.0f;
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    const auto luminance = [&](float r, float g, float b) {
        return 0.2126f * linear(r) + 0.7152f * linear(g) + 0.0722f * linear(b);
    };
    const float a = static_cast<float>(backdrop.a) / 255.0f;
    const auto over = [a](uint8_t c, float scene) { return a * static_cast<float>(c) + (1.0f - a) * scene; };
    const float fore = luminance(text.r, text.g, text.b);
    const float dark = luminance(over(backdrop.r, 0.0f), over(backdrop.g, 0.0f), over(backdrop.b, 0.0f));
    const float light = luminance(over(backdrop.r, 255.0f), over(backdrop.g, 255.0f), over(backdrop.b, 255.0f));
    if (fore > dark && fore > light)
        return (fore + 0.05f) / (light + 0.05f);
    if (fore < dark && fore < light)
        return (dark + 0.05f) / (fore + 0.05f);
    return 1.0f;
}

// A craft's explosion among the live effects: a particle effect of the default data's
// explosion system.
bool ExplosionShown()
{
    const ParticleEmitterAsset* explosion = ParticleEmitterAsset::Get(
        AssetDatabase::Instance().FindAsset(DefaultSceneWriter::ExplosionName, AssetTypeTable::TypePrtEmit));
    for (const EffectNode* node = EffectList::Instance().GetLiveHead(); explosion != nullptr && node != nullptr;
         node = node->m_next) {
        const auto* effect = dynamic_cast<const ParticleEffect*>(node->m_effect);
        if (effect != nullptr && effect->GetSystem() == explosion && !node->m_effect->IsFinished())
            return true;
    }
    return false;
}

// A craft's explosion among the sounds playing: an instance of the sound project's explosion
// event.
bool ExplosionHeard()
{
    const FmodEventAsset* project = FmodEventAsset::Get(
        AssetDatabase::Instance().FindAsset(DefaultSoundWriter::ProjectName, AssetTypeTable::TypeDesigner));
    if (project == nullptr)
        return false;
    const int32_t event = FmodEventAsset::FindEventIndex(project, DefaultSoundWriter::ExplosionEvent);
    for (const SoundInstance* sound = project->m_instances.m_head; sound != nullptr; sound = sound->m_next)
        if (event >= 0 && sound->m_eventIndex == event && !sound->m_finished)
            return true;
    return false;
}

// How far the point lies outside the box of the half extent placed by the world matrix
// (negative inside: minus its depth under the nearest face).
float DistanceOutsideBox(const Matrix& world, float half, const Vector& point)
{
    Matrix inverse;
    Matrix::InvertRigid(inverse, world);
    const Vector local = Matrix::TransformPoint(inverse, point);
    const float out[3] = {std::fabs(local.x) - half, std::fabs(local.y) - half, std::fabs(local.z) - half};
    const float deepest = std::max({out[0], out[1], out[2]});
    if (deepest <= 0.0f)
        return deepest;
    float squares = 0.0f;
    for (float d : out)
        squares += d > 0.0f ? d * d : 0.0f;
    return std::sqrt(squares);
}

// Whole runs of the game on a copy of the default data folder, as the game runs it with an input
// script (fixed steps, seeded generators, the scripted input backend), on the recording device
// with the null sound layer, saves and the local store under a temporary home.
class MissionTest : public DefaultGameTest {
protected:
    // The data folder once; each run prepares and finishes the singletons itself.
    void SetUp() override { CopyDefaultData(true); }
    void TearDown() override { }

    // Plays the input script from start-up for the frames; m_seen holds what the run showed.
    void Play(const std::string& script, int32_t frames)
    {
        m_seen = Seen();
        InputScriptRun run;
        ASSERT_TRUE(run.Load(script.c_str()));
        Prepare(&run);
        platform::LocalStorePlatform store(m_home.Path() + "/store", 31);
        EXPECT_TRUE(store.Init());
        AchievementManager::Instance().Start();
        AchievementManager::Instance().LoadAchievementData();
        SoundManager sound;
        InstallService(&ServiceTable::m_soundManager, &sound);
        SoundManager::SetLayerFactory([] { return platform::audio::CreateNullEventSystem(); });
        CodeEffectManager codeEffects;

        InstallGameServices();
        m_slots.Install(&ServiceTable::m_soundService, &sound);
        // The game's effects: their particles draw from the shared generator as in the game.
        m_slots.Install(&ServiceTable::m_codeEffectsService, &codeEffects);
        EXPECT_TRUE(StartInstalled());
        for (int32_t frame = 1; frame <= frames && GetEngine().Frame(); ++frame) {
            AchievementManager::Instance().Update();
            store.RunCallbacks();
            Observe(frame);
        }
        EXPECT_EQ(ScriptManager::Instance().GetErrorCount(), 0) << script;
        StopEngine();
        m_seen.m_states = m_game.GetStates();
        AchievementManager::Instance().Shutdown();
        store.Shutdown();
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        Finish();
    }

    static FlightCharacterEntity* Craft(const char* name) { return dynamic_cast<FlightCharacterEntity*>(Named(name)); }
    static InventoryEntity* Inventory() { return dynamic_cast<InventoryEntity*>(Named(KTGame::InventoryEntityName)); }
    static VRLevelStats* Stats()
    {
        return dynamic_cast<VRLevelStats*>(StatsManager::Instance().GetLevelStats(StoryMission));
    }

    // An input script of these lines in the temporary home.
    std::string Script(const char* lines) const
    {
        const std::string path = m_home.Path() + "/case.input";
        std::ofstream(path) << lines;
        return path;
    }

    // One of the mission's input scripts in tests/game/mission.
    static std::string MissionInput(const char* name)
    {
        return (std::filesystem::path(VR_EXAMPLE_INPUT).parent_path() / name).string();
    }

    std::string SlotFile(const char* name) const { return m_home.Path() + "/data/Voidrunners/Voidrunners1/" + name; }

    // What a run showed, frame by frame (0: never).
    struct Seen
    {
        std::vector<int32_t> m_states; // the game's states, each time it changed
        int32_t m_sector1 = 0; // Sector_1 runs
        std::string m_startCheckpoint;
        int32_t m_saved = 0; // the checkpoint is "Objective2"
        int32_t m_savedCredits = 0;
        int32_t m_savedXP = 0;
        int32_t m_savedKills = 0;
        int32_t m_hit = 0; // a raider's "HitPoints" fell
        int32_t m_destroyed = 0; // a raider's "Alive" 0 and disabled
        int32_t m_allDestroyed = 0;
        int32_t m_explosionShown = 0; // a craft's explosion among the effects
        int32_t m_explosionHeard = 0; // and among the sounds playing
        int32_t m_lost = 0; // the player's "Alive" 0
        int32_t m_reloaded = 0; // Sector_1 runs again after the loss
        // The notice of the save, each time it came up; the times slot 0's body was written.
        std::vector<int32_t> m_savedNotices;
        int32_t m_slotWrites = 0;
        // The win screen: the first frame it showed, its title and lines then.
        int32_t m_winShown = 0;
        std::vector<std::u16string> m_winLines;
        // At the front end after the win: the campaign entry complete and the kills still counted.
        bool m_keptComplete = false;
        int32_t m_keptKills = -1;
        // The player's shots, each by the frame it was first seen flying.
        std::vector<std::pair<const Projectile*, uint32_t>> m_shots;
        std::vector<int32_t> m_shotFrames;
        Vector m_forward[2]; // the player's heading at m_headingFrames
        // At the last frame.
        int32_t m_credits = 0;
        int32_t m_xp = 0;
        int32_t m_kills = 0;
        bool m_bonus = false; // the bonus objective (the save) complete
        bool m_won = false; // the primary objective complete and the win screen up
        int32_t m_completionTime = 0; // seconds
        float m_health = 0.0f;
        // The player's shield: its size and charge at the last frame; the frames it and the hull
        // first fell, and its charge when the hull first fell.
        float m_maxShield = 0.0f;
        float m_shield = 0.0f;
        int32_t m_shieldFell = 0;
        int32_t m_hullFell = 0;
        float m_shieldWhenHullFell = -1.0f;
        bool m_playerEnabled = false;
        Vector m_playerAt;
        // The HUD: the last frame its opening line showed, the objective and hull lines.
        int32_t m_openingShown = 0;
        // The opening lines the HUD showed after the reload; the kills and objective at the loss.
        std::vector<std::u16string> m_openingsAfterReload;
        int32_t m_killsAtLoss = -1;
        std::u16string m_objectiveAtLoss;
        // The raiders disabled at the last frame.
        int32_t m_raidersDown = 0;
        std::u16string m_objective;
        std::u16string m_hull;
        std::u16string m_shieldLine; // empty while hidden
        // The first frames the hit flash (any edge's strip) and the low-hull warning showed, and
        // the hull's share when the warning first showed.
        int32_t m_flashShown = 0;
        // The lock's progress lines shown under the reticle, each once.
        std::set<std::u16string> m_lockLines;
        // Frames whose next lock target (the HUD brackets it with its distance) was a raider
        // other than the lock target.
        int32_t m_nextTargetFrames = 0;
        // The green bar the reticle draws under a raider's bracket while it alone shows its
        // information: by raider, its hit points and the bar's width (0: none drawn), each time
        // either changed.
        std::map<std::string, std::vector<std::pair<float, int32_t>>> m_targetBars;
        int32_t m_hullLowShown = 0;
        float m_healthWhenHullLow = -1.0f;
        // The pause: frames the level was paused and how far the craft moved meanwhile, the front
        // end running again after Sector_1 was left, its menu's items.
        int32_t m_pausedFrames = 0;
        // Frames into the pause going on, and the most frames into a pause a strip of the hit
        // flash still showed (0: none showed while paused).
        int32_t m_pausedFor = 0;
        int32_t m_flashPausedFor = 0;
        bool m_leftSector1 = false;
        float m_pausedDrift = 0.0f; // the most the craft moved in a frame while paused
        int32_t m_frontEndAgain = 0;
        int32_t m_frontEndItems = 0;
        // The lowest the HUD's top-centre lines (the opening line, a notice) reached, the frame a
        // notice first showed; the pause menu's title top, its items not highlighted (their text
        // colour and rectangle, left top right bottom) and its backdrop (colour and rectangle),
        // read the first frame the menu showed.
        float m_topLinesBottom = 0.0f;
        int32_t m_noticeShown = 0;
        float m_pauseTitleTop = 0.0f;
        std::vector<std::pair<ColorRGBA, std::array<float, 4>>> m_pauseDim;
        ColorRGBA m_pauseBackdrop{0, 0, 0, 0};
        std::array<float, 4> m_pauseBackdropRect{};
        // The front end's menu before any level: its highlighted item by frame, and the first
        // frame its "could not be loaded" line showed.
        std::map<int32_t, int32_t> m_menuHighlight;
        int32_t m_loadFailedShown = 0;
        // The chase camera's least distance from the station's box while Sector_1 ran, and the
        // frame of it.
        float m_stationClearance = 1.0e9f;
        int32_t m_stationClearanceFrame = 0;
        // The player's craft's least distance (its centre's) from the station's box, and the
        // frame of it.
        float m_craftClearance = 1.0e9f;
        int32_t m_craftClearanceFrame = 0;
        // How far the station's camera collision stood from the station (the largest difference
        // of their world matrices' entries) at the last frame; negative without either.
        float m_stationCollisionOff = -1.0f;
        // The largest step the chase camera took in a frame beside the craft's own (how far it
        // moved against the craft) while Sector_1 ran, and the frame of it.
        float m_cameraJump = 0.0f;
        int32_t m_cameraJumpFrame = 0;
        // Frames that ended with the mouse captured: in Sector_1 unpaused, and anywhere else.
        int32_t m_capturedInLevel = 0;
        int32_t m_capturedElsewhere = 0;
    };

    void Observe(int32_t frame)
    {
        Seen& seen = m_seen;
        const int32_t state = m_game.GetState();
        m_game.Note();
        const bool sector1 = state == KTGame::StateRunning && std::string(m_game.GetDatabaseName()) == "Sector_1";
        if (sector1 && seen.m_sector1 == 0) {
            seen.m_sector1 = frame;
            seen.m_startCheckpoint = m_game.GetCheckpointName();
        }
        if (seen.m_sector1 != 0 && state != KTGame::StateRunning)
            seen.m_leftSector1 = true;
        if (seen.m_leftSector1 && seen.m_frontEndAgain == 0 && state == KTGame::StateRunning &&
            std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::FrontEndName) {
            seen.m_frontEndAgain = frame;
        }
        if (seen.m_frontEndAgain != 0) {
            seen.m_frontEndItems = UIManager::Instance().GetMenu()->GetItemCount();
            const LevelSelection* selection = ProgressionManager::Instance().GetLevelSelection(StoryMission);
            seen.m_keptComplete = selection != nullptr && selection->IsComplete();
            seen.m_keptKills =
                Stats() != nullptr ? Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0) : -1;
        }
        ObserveNoticesAndSlot(frame);
        if (seen.m_sector1 == 0 && state == KTGame::StateRunning &&
            std::string(m_game.GetDatabaseName()) == GameDatabaseWriter::FrontEndName) {
            seen.m_menuHighlight[frame] = UIManager::Instance().GetMenu()->GetHighlightedIndex();
            UITextItem* failed = UIManager::Instance().FindTextItem(FrontEndLoadFailedId);
            if (seen.m_loadFailedShown == 0 && failed != nullptr && failed->IsVisible())
                seen.m_loadFailedShown = frame;
        }
        FlightCharacterEntity* player = Craft(KTGame::PlayerName);
        const bool paused = sector1 && player != nullptr && SceneManager::Instance().IsUIPaused();
        if (paused) {
            Matrix world;
            player->GetWorldMatrix(world);
            // The step the pause came in has already moved the craft: held from the next one.
            if (m_wasPaused)
                seen.m_pausedDrift =
                    std::max(seen.m_pausedDrift, Vector::Subtract(world.GetTranslation(), m_pausedAt).Length());
            m_pausedAt = world.GetTranslation();
            ++seen.m_pausedFrames;
        }
        if (InputManager::Instance().GetMouse().IsCaptured())
            ++(sector1 && !paused ? seen.m_capturedInLevel : seen.m_capturedElsewhere);
        if (paused && !m_wasPaused && seen.m_pauseTitleTop == 0.0f)
            ObservePauseMenu();
        m_wasPaused = paused;
        if (!sector1 || player == nullptr || Inventory() == nullptr || Stats() == nullptr)
            return;
        if (seen.m_lost != 0 && seen.m_reloaded == 0 && NetInt(player, "Alive", 0) == 1)
            seen.m_reloaded = frame;
        seen.m_credits = Inventory()->GetCredits();
        seen.m_xp = Stats()->GetCounter(VRLevelStats::XPEarned);
        seen.m_kills = Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0);
        seen.m_bonus = (Stats()->GetCounter(VRLevelStats::BonusObjectivesCompleted) & 1) != 0;
        StateMachine* screens = UIManager::Instance().GetStateMachine();
        seen.m_won = Stats()->ArePrimaryObjectivesComplete() && screens != nullptr &&
            screens->GetCurrentState() != nullptr &&
            std::string(screens->GetCurrentState()->GetName()) == "UI_WinScreen";
        seen.m_completionTime = Stats()->GetCompletionTime();
        seen.m_health = NetFloat(player, "HitPoints", 0.0f);
        seen.m_maxShield = NetFloat(player, "MaxShield", 0.0f);
        seen.m_shield = NetFloat(player, "CurrentShield", 0.0f);
        if (seen.m_shieldFell == 0 && seen.m_shield < seen.m_maxShield)
            seen.m_shieldFell = frame;
        if (seen.m_hullFell == 0 && seen.m_health < 100.0f) {
            seen.m_hullFell = frame;
            seen.m_shieldWhenHullFell = seen.m_shield;
        }
        UIManager& ui = UIManager::Instance();
        if (UITextItem* opening = ui.FindTextItem(HudOpeningId); opening != nullptr && opening->IsVisible()) {
            seen.m_openingShown = frame;
            const std::u16string text = ShownText(*opening);
            std::vector<std::u16string>& after = seen.m_openingsAfterReload;
            if (seen.m_reloaded != 0 && std::find(after.begin(), after.end(), text) == after.end())
                after.push_back(text);
        }
        if (UITextItem* objective = ui.FindTextItem(HudObjectiveId))
            seen.m_objective = ShownText(*objective);
        if (UITextItem* hull = ui.FindTextItem(HudHullId))
            seen.m_hull = ShownText(*hull);
        UITextItem* shield = ui.FindTextItem(HudShieldId);
        seen.m_shieldLine = shield != nullptr && shield->IsVisible() ? ShownText(*shield) : std::u16string();
        bool flashing = false;
        for (int32_t id = HudFlashFirstId; id < HudFlashFirstId + 4; ++id)
            if (UIFrame* strip = ui.FindFrame(id); strip != nullptr && strip->IsVisible() && strip->GetColor().a > 0)
                flashing = true;
        if (flashing && seen.m_flashShown == 0)
            seen.m_flashShown = frame;
        seen.m_pausedFor = paused ? seen.m_pausedFor + 1 : 0;
        if (flashing && paused)
            seen.m_flashPausedFor = std::max(seen.m_flashPausedFor, seen.m_pausedFor);
        if (UITextItem* lock = ui.FindTextItem(HudLockId); lock != nullptr && lock->IsVisible())
            seen.m_lockLines.insert(ShownText(*lock));
        if (EntityHandle* next = player->GetNextLockTarget(); next != nullptr && next != player->GetLockTarget()) {
            const Entity* raider = next->GetEntity();
            seen.m_nextTargetFrames += raider != nullptr && std::string(raider->GetName()).rfind("Raider", 0) == 0;
        }
        ObserveTargetBar(*player);
        if (UITextItem* low = ui.FindTextItem(HudHullLowId);
            seen.m_hullLowShown == 0 && low != nullptr && low->IsVisible()) {
            seen.m_hullLowShown = frame;
            seen.m_healthWhenHullLow = seen.m_health;
        }
        seen.m_playerEnabled = player->IsEnabled();
        Matrix world;
        player->GetWorldMatrix(world);
        seen.m_playerAt = world.GetTranslation();
        if (UIFrame* win = ui.FindFrame(WinFrameId); seen.m_winShown == 0 && win != nullptr && win->IsVisible()) {
            seen.m_winShown = frame;
            for (int32_t id = WinTitleId; id < WinFirstLineId + 8; ++id)
                if (UITextItem* line = ui.FindTextItem(id); line != nullptr && line->IsVisible())
                    seen.m_winLines.push_back(ShownText(*line));
        }
        auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
        if (camera != nullptr) {
            const Vector relative = Vector::Subtract(camera->GetWorldMatrix().GetTranslation(), seen.m_playerAt);
            if (m_cameraFrame == frame - 1) {
                const float jump = Vector::Subtract(relative, m_cameraRelative).Length();
                if (jump > seen.m_cameraJump) {
                    seen.m_cameraJump = jump;
                    seen.m_cameraJumpFrame = frame;
                }
            }
            m_cameraRelative = relative;
            m_cameraFrame = frame;
        }
        if (Entity* station = Named(GameDatabaseWriter::StationName); station != nullptr && camera != nullptr) {
            Matrix placed;
            station->GetWorldMatrix(placed);
            const float clearance = DistanceOutsideBox(placed, GameDatabaseWriter::StationHalfExtent,
                                                       camera->GetWorldMatrix().GetTranslation());
            if (clearance < seen.m_stationClearance) {
                seen.m_stationClearance = clearance;
                seen.m_stationClearanceFrame = frame;
            }
            const float craft = DistanceOutsideBox(placed, GameDatabaseWriter::StationHalfExtent, seen.m_playerAt);
            if (craft < seen.m_craftClearance) {
                seen.m_craftClearance = craft;
                seen.m_craftClearanceFrame = frame;
            }
            seen.m_stationCollisionOff = -1.0f;
            if (Entity* collision = Named(GameDatabaseWriter::StationCollisionName)) {
                Matrix box;
                collision->GetWorldMatrix(box);
                seen.m_stationCollisionOff = 0.0f;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        seen.m_stationCollisionOff =
                            std::max(seen.m_stationCollisionOff, std::fabs(box.m[r][c] - placed.m[r][c]));
            }
        }
        if (seen.m_saved == 0 && std::string(m_game.GetCheckpointName()) == GameDatabaseWriter::Objective2Name) {
            seen.m_saved = frame;
            seen.m_savedCredits = Inventory()->GetCredits();
            seen.m_savedXP = Stats()->GetCounter(VRLevelStats::XPEarned);
            seen.m_savedKills = Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0);
        }
        if (seen.m_lost == 0 && NetInt(player, "Alive", 1) == 0) {
            seen.m_lost = frame;
            seen.m_killsAtLoss = seen.m_kills;
            seen.m_objectiveAtLoss = seen.m_objective;
        }
        int32_t destroyed = 0;
        for (const char* name : Raiders) {
            FlightCharacterEntity* raider = Craft(name);
            if (raider == nullptr)
                continue;
            if (seen.m_hit == 0 && NetFloat(raider, "HitPoints", 30.0f) < 30.0f)
                seen.m_hit = frame;
            destroyed += NetInt(raider, "Alive", 1) == 0 && !raider->IsEnabled() ? 1 : 0;
        }
        seen.m_raidersDown = destroyed;
        if (destroyed > 0 && seen.m_destroyed == 0)
            seen.m_destroyed = frame;
        if (seen.m_explosionShown == 0 && ExplosionShown())
            seen.m_explosionShown = frame;
        if (seen.m_explosionHeard == 0 && ExplosionHeard())
            seen.m_explosionHeard = frame;
        if (destroyed == 3 && seen.m_allDestroyed == 0)
            seen.m_allDestroyed = frame;
        for (int32_t i = 0; i < 2; ++i)
            if (frame == m_headingFrames[i]) {
                Matrix world;
                player->GetWorldMatrix(world);
                const float* m = reinterpret_cast<const float*>(&world);
                seen.m_forward[i] = Vector(m[8], m[9], m[10], 0.0f);
            }
        auto* weapons = dynamic_cast<ProjectileManagerEntity*>(Named(GameDatabaseWriter::AttackWeaponsName));
        EntityHandle* own = SceneManager::Instance().GetEntityFromLookup(KTGame::PlayerName);
        for (int32_t type = 0; weapons != nullptr && type < weapons->GetNumTypes(); ++type) {
            const ProjectileManagerEntity::Pool* pool = weapons->GetPool(type);
            for (int32_t i = 0; pool != nullptr && i < pool->m_count; ++i) {
                const Projectile& shot = pool->m_records[i];
                const std::pair<const Projectile*, uint32_t> key{&shot, shot.m_serial};
                if (shot.IsActive() && shot.m_pOwner == own &&
                    std::find(seen.m_shots.begin(), seen.m_shots.end(), key) == seen.m_shots.end()) {
                    seen.m_shots.push_back(key);
                    seen.m_shotFrames.push_back(frame);
                }
            }
        }
    }

    // While the reticle shows one raider's information (the next lock target's, or the lock
    // target's at full lock): the reticle drawn again, the width of the green bar under the
    // raider's bracket (0 without one) kept with its hit points.
    void ObserveTargetBar(const FlightCharacterEntity& player)
    {
        EntityHandle* lock = player.GetLockTarget();
        std::vector<EntityHandle*> shown;
        if (EntityHandle* next = player.GetNextLockTarget(); next != nullptr && next != lock)
            shown.push_back(next);
        if (lock != nullptr && player.GetLockAmount() >= 1.0f)
            shown.push_back(lock);
        const Entity* raider = shown.size() == 1 ? shown[0]->GetEntity() : nullptr;
        if (raider == nullptr || player.GetMultiLockTargetCount() != 0 ||
            std::string(raider->GetName()).rfind("Raider", 0) != 0)
            return;
        // The recording renderer never replays the overlay, which fills: emptied first, it holds
        // the reticle's commands alone.
        RenderCommands::Discard();
        UIManager::Instance().GetReticle()->Draw();
        const std::vector<std::string> lines = OverlayRecord();
        RenderCommands::Discard();
        int32_t width = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            if (lines[i - 1] == "color 0 192 0 255" &&
                std::sscanf(lines[i].c_str(), "fill %d %d %d %d", &x, &y, &w, &h) == 4 && h == 5)
                width = w;
        }
        const float hitPoints = NetFloat(raider, "HitPoints", -1.0f);
        std::vector<std::pair<float, int32_t>>& bars = m_seen.m_targetBars[raider->GetName()];
        if (bars.empty() || bars.back() != std::pair{hitPoints, width})
            bars.emplace_back(hitPoints, width);
    }

    // A centred text item's rectangle on the screen: left, top, right, bottom.
    static std::array<float, 4> CentredRect(UITextItem& text)
    {
        const Vector at = text.GetWorldPosition();
        const float left = at.x - text.GetTextWidth() / 2.0f;
        return {left, at.y, left + text.GetTextWidth(), at.y + text.GetTextHeight()};
    }

    void ObservePauseMenu()
    {
        UIManager& ui = UIManager::Instance();
        if (UITextItem* title = ui.FindTextItem(PauseTitleId))
            m_seen.m_pauseTitleTop = title->GetWorldPosition().y;
        UISelectableGroup* menu = ui.GetPopupMenu();
        for (int32_t id : PauseItemIds) {
            auto* item = dynamic_cast<UISelectableText*>(menu->FindItem(id));
            if (item != nullptr && item != menu->GetHighlighted())
                m_seen.m_pauseDim.emplace_back(item->GetTextItem()->GetColor(), CentredRect(*item->GetTextItem()));
        }
        if (UIFrame* backdrop = ui.FindFrame(PauseBackdropId); backdrop != nullptr && backdrop->IsVisible()) {
            const Vector at = backdrop->GetWorldTranslation();
            m_seen.m_pauseBackdrop = backdrop->GetColor();
            m_seen.m_pauseBackdropRect = {at.x, at.y, at.x + backdrop->GetWidth(), at.y + backdrop->GetHeight()};
        }
    }

    // The primary notifier's notice in front, each time the save's comes there; slot 0's body,
    // each time its file changes.
    void ObserveNoticesAndSlot(int32_t frame)
    {
        UIManager& ui = UIManager::Instance();
        auto* notice = dynamic_cast<UINotificationText*>(ui.GetPrimaryNotifier()->GetCurrentNotification());
        if (notice != nullptr && notice->IsVisible()) {
            m_seen.m_topLinesBottom = std::max(m_seen.m_topLinesBottom, CentredRect(*notice->GetTextItem())[3]);
            if (m_seen.m_noticeShown == 0)
                m_seen.m_noticeShown = frame;
        }
        if (UITextItem* opening = ui.FindTextItem(HudOpeningId); opening != nullptr && opening->IsVisible())
            m_seen.m_topLinesBottom = std::max(m_seen.m_topLinesBottom, CentredRect(*opening)[3]);
        const bool saved = notice != nullptr && ShownText(*notice->GetTextItem()) == SavedNotice;
        if (saved && !m_savedNoticeUp)
            m_seen.m_savedNotices.push_back(frame);
        m_savedNoticeUp = saved;
        std::error_code error;
        const auto written = std::filesystem::last_write_time(SlotFile("SAVE.DAT"), error);
        if (!error && written != m_slotWritten) {
            m_slotWritten = written;
            ++m_seen.m_slotWrites;
        }
    }

    Seen m_seen;
    bool m_savedNoticeUp = false;
    std::filesystem::file_time_type m_slotWritten{};
    int32_t m_headingFrames[2] = {0, 0};
    bool m_wasPaused = false;
    Vector m_pausedAt;
    // The chase camera's place against the craft's at the frame.
    Vector m_cameraRelative;
    int32_t m_cameraFrame = -1;
};

TEST_F(MissionTest, TheCombatRunSavesAtObjective2DestroysAllThreeRaidersAndGoesBackToTheMenu)
{
    Play(MissionInput("combat.input"), 800);
    const Seen seen = m_seen;
    // The menu's Start leads through the loads into the running level, at its spawn.
    ASSERT_GT(seen.m_sector1, 0);
    EXPECT_EQ(seen.m_startCheckpoint, GameDatabaseWriter::Sector1Checkpoint);
    // The database, then each level: requested, loading, running; the front end, Sector_1, and the
    // front end again after the win.
    EXPECT_EQ(seen.m_states, ThreeLevelsFlow);
    // Objective2 first, then the hits, the first raider destroyed and the last.
    ASSERT_GT(seen.m_saved, seen.m_sector1);
    ASSERT_GT(seen.m_hit, seen.m_saved);
    ASSERT_GE(seen.m_destroyed, seen.m_hit);
    ASSERT_GT(seen.m_allDestroyed, seen.m_destroyed);
    EXPECT_EQ(seen.m_lost, 0);
    EXPECT_GT(seen.m_shotFrames.size(), 3u) << "light shots and the volleys";
    // The locks build up under the reticle: their share shows on the way.
    const auto partLock = [](const std::u16string& line) {
        return line.size() > 6 && line.compare(0, 5, u"Lock ") == 0 && line.back() == u'%' && line != u"Lock 0%";
    };
    EXPECT_TRUE(std::any_of(seen.m_lockLines.begin(), seen.m_lockLines.end(), partLock))
        << seen.m_lockLines.size() << " lock lines";
    EXPECT_GT(seen.m_nextTargetFrames, 0) << "a raider under the reticle is the next lock target";
    // The green bar under a raider's bracket (the next lock target's) shows its hit points: full
    // at first, narrower after each hit while it is shown.
    bool barFell = false;
    for (const auto& [name, bars] : seen.m_targetBars) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front(), (std::pair{30.0f, 48})) << "the full bar of 48 pixels";
        for (size_t i = 1; i < bars.size(); ++i)
            if (bars[i].first > 0.0f && bars[i].first < bars[i - 1].first) {
                EXPECT_LT(bars[i].second, bars[i - 1].second) << bars[i].first << " hit points";
                EXPECT_GT(bars[i].second, 0) << bars[i].first << " hit points";
                barFell = true;
            }
    }
    EXPECT_TRUE(barFell) << "a raider is hit while its bar shows";
    // The first raider destroyed blows up, seen and heard, in the frame it is lost, not before.
    EXPECT_EQ(seen.m_explosionShown, seen.m_destroyed);
    EXPECT_EQ(seen.m_explosionHeard, seen.m_destroyed);
    // Each destroyed raider pays its bounty and counts its kill and XP; three win the mission.
    EXPECT_EQ(seen.m_credits, seen.m_savedCredits + 100 + 150 + 200);
    EXPECT_EQ(seen.m_kills, seen.m_savedKills + 3);
    EXPECT_EQ(seen.m_xp, seen.m_savedXP + 3 * 50);
    EXPECT_TRUE(seen.m_won);
    EXPECT_TRUE(seen.m_bonus);
    EXPECT_GT(seen.m_health, 0.0f);
    // The craft climbs over the station (its hull would stop it) and the chase camera never
    // enters it, nor comes nearer its faces than the view's near plane (1 unit): its sweep meets
    // the station's camera-only box.
    EXPECT_GE(seen.m_craftClearance, 2.0f) << "frame " << seen.m_craftClearanceFrame;
    EXPECT_GE(seen.m_stationClearance, 1.0f) << "frame " << seen.m_stationClearanceFrame;
    EXPECT_GE(seen.m_stationCollisionOff, 0.0f) << "the station and its camera collision";
    EXPECT_LT(seen.m_stationCollisionOff, 1e-4f) << "the camera collision stands where the turned station stands";
    // It follows the craft over the station without a cut: no frame moves it more than 10 units
    // beside the craft's own motion (about 2.6 in plain flight).
    EXPECT_LE(seen.m_cameraJump, 10.0f) << "frame " << seen.m_cameraJumpFrame;
    // The HUD: the opening line for its six seconds, the objective done, the hull left.
    EXPECT_GT(seen.m_openingShown, seen.m_sector1);
    EXPECT_LE(seen.m_openingShown, seen.m_sector1 + 6 * 30 + 2);
    EXPECT_EQ(seen.m_objective, u"Objective complete: the sector is clear");
    const std::string hull = "Hull " + std::to_string(static_cast<int32_t>(std::ceil(seen.m_health))) + " / 100";
    EXPECT_EQ(seen.m_hull, std::u16string(hull.begin(), hull.end()));
    EXPECT_EQ(std::filesystem::file_size(SlotFile("HEADER.DAT")), KTGame::SaveHeaderSize);
    EXPECT_EQ(std::filesystem::file_size(SlotFile("SAVE.DAT")), KTGame::SaveBodySize);
    EXPECT_EQ(seen.m_slotWrites, 1);
    ASSERT_EQ(seen.m_savedNotices.size(), 1u);
    EXPECT_GT(seen.m_savedNotices[0], seen.m_saved);
    // The won level flies on a while (the combat pictures up to frame 540 show no more than the
    // notice), then the win screen shows what the mission counted, and a few seconds later the
    // game is back on the front end's menu with the campaign entry and the statistics kept.
    ASSERT_GT(seen.m_winShown, 540);
    EXPECT_LE(seen.m_winShown, seen.m_allDestroyed + 6 * 30);
    ASSERT_GT(seen.m_completionTime, 0);
    char time[32];
    std::snprintf(time, sizeof(time), "Time %d:%02d", seen.m_completionTime / 60, seen.m_completionTime % 60);
    EXPECT_EQ(seen.m_winLines,
              (std::vector<std::u16string>{u"Mission complete", u"Raiders destroyed 3", u"Credits earned 450",
                                           u"XP earned 150", std::u16string(time, time + std::strlen(time))}));
    ASSERT_GT(seen.m_frontEndAgain, seen.m_winShown + 3 * 30);
    EXPECT_LE(seen.m_frontEndAgain, seen.m_winShown + 6 * 30);
    EXPECT_EQ(seen.m_frontEndItems, 4) << "Start, Continue, Options, Quit";
    EXPECT_TRUE(seen.m_keptComplete);
    EXPECT_EQ(seen.m_keptKills, seen.m_savedKills + 3);

    // The save loads back: the menu's Continue flies the mission it names with what it held.
    Play(Script("40 key down down\n41 key up down\n45 key down enter\n46 key up enter\n"), 150);
    ASSERT_GT(m_seen.m_sector1, 0) << "Continue";
    EXPECT_EQ(m_seen.m_credits, seen.m_savedCredits);
    EXPECT_EQ(m_seen.m_xp, seen.m_savedXP);
    EXPECT_TRUE(m_seen.m_bonus);
}

// From the menu's Start the craft flies at full thrust straight at the station (the spawn turned
// onto it, as the combat run's first seconds do, but without climbing): it meets the station's
// hull and stays outside it.
TEST_F(MissionTest, ThePlayersCraftFlownAtTheStationStopsAtItsHull)
{
    Play(Script("40 key down down\n41 key up down\n45 key down up\n46 key up up\n50 key down enter\n"
                "51 key up enter\n53 key down right\n53 key down space\n64 key up right\n"),
         200);
    ASSERT_GT(m_seen.m_sector1, 0);
    // Its sphere reaches the hull and stops at its face, not sunk into it by a step's travel.
    EXPECT_LT(m_seen.m_craftClearance, GameDatabaseWriter::CraftRadius + 1.0f) << "the craft reaches the hull";
    EXPECT_GE(m_seen.m_craftClearance, GameDatabaseWriter::CraftRadius - 0.1f)
        << "frame " << m_seen.m_craftClearanceFrame;
    EXPECT_LT(m_seen.m_playerAt.z, 40.0f) << "short of the station's centre";
    EXPECT_GE(m_seen.m_stationClearance, 1.0f) << "the chase camera outside it too";
}

TEST_F(MissionTest, TheIdleRunLosesTheCraftAndStartsAgainAtObjective2WithWhatWasSaved)
{
    Play(MissionInput("idle.input"), 480);
    const Seen& seen = m_seen;
    ASSERT_GT(seen.m_saved, 0);
    ASSERT_GT(seen.m_lost, seen.m_saved) << "the raiders destroy the craft";
    ASSERT_GT(seen.m_reloaded, seen.m_lost) << "the checkpoint loads";
    // The save at Objective2 loaded back: the level again, at the checkpoint, with what it held.
    EXPECT_EQ(seen.m_states, ThreeLevelsFlow);
    EXPECT_TRUE(seen.m_playerEnabled);
    EXPECT_EQ(seen.m_health, 100.0f);
    EXPECT_EQ(seen.m_hull, u"Hull 100 / 100") << "the hull shown again in full after the reload";
    EXPECT_EQ(seen.m_objective, u"Objective: destroy the raiders 0/3");
    EXPECT_EQ(seen.m_openingsAfterReload, std::vector<std::u16string>{u"Checkpoint"}) << "not the opening line";
    EXPECT_LT(Vector::Subtract(seen.m_playerAt, Vector(0.0f, 0.5f, 140.0f, 0.0f)).Length(), 1.0f) << "at Objective2";
    EXPECT_EQ(seen.m_credits, seen.m_savedCredits);
    EXPECT_EQ(seen.m_xp, seen.m_savedXP);
    EXPECT_EQ(seen.m_kills, seen.m_savedKills);
    EXPECT_TRUE(seen.m_bonus);
    // The level started again at Objective2 begins where slot 0 was saved: no second save, and no
    // second notice of one.
    EXPECT_EQ(seen.m_slotWrites, 1);
    ASSERT_EQ(seen.m_savedNotices.size(), 1u);
    EXPECT_LT(seen.m_savedNotices[0], seen.m_lost);
}

// The combat run's input up to a while after the first raider destroyed, then none: the other
// two destroy the craft. The level started again at the checkpoint keeps the mission's progress: the raider
// stays destroyed, its kill, XP and bounty counted over what the save held, the objective at
// 1/3, and the HUD opens with "Checkpoint".
TEST_F(MissionTest, ACheckpointRestartKeepsTheRaidersDestroyedBeforeTheLoss)
{
    std::ifstream combat(MissionInput("combat.input"));
    std::string lines;
    for (std::string line; std::getline(combat, line);)
        if (line.empty() || line[0] == '#' || std::atoi(line.c_str()) <= OneKillInput)
            lines += line + "\n";
    // Everything held let go.
    const std::string after = std::to_string(OneKillInput + 1);
    for (const char* key : {"space", "s", "c", "left", "right", "up", "down"})
        lines += after + " key up " + key + "\n";
    lines += after + " mouse up b1\n" + after + " mouse up b2\n";
    Play(Script(lines.c_str()), 900);
    const Seen& seen = m_seen;
    ASSERT_GT(seen.m_saved, 0);
    ASSERT_GT(seen.m_destroyed, seen.m_saved);
    ASSERT_GT(seen.m_lost, seen.m_destroyed) << "the other raiders destroy the craft";
    ASSERT_GT(seen.m_reloaded, seen.m_lost) << "the checkpoint loads";
    ASSERT_EQ(seen.m_killsAtLoss, seen.m_savedKills + 1);
    EXPECT_EQ(seen.m_objectiveAtLoss, u"Objective: destroy the raiders 1/3");
    EXPECT_EQ(seen.m_objective, u"Objective: destroy the raiders 1/3") << "the kill of before kept";
    EXPECT_EQ(seen.m_raidersDown, 1) << "the raider destroyed stays destroyed";
    EXPECT_EQ(seen.m_kills, seen.m_savedKills + 1);
    EXPECT_EQ(seen.m_xp, seen.m_savedXP + 50);
    EXPECT_EQ(seen.m_credits, seen.m_savedCredits + FirstKillBounty);
    EXPECT_EQ(seen.m_openingsAfterReload, std::vector<std::u16string>{u"Checkpoint"});
    EXPECT_TRUE(seen.m_playerEnabled);
    EXPECT_EQ(seen.m_health, 100.0f);
}

// The shield the level fits (the shop's, bought at the start) takes the raiders' hits before the
// hull does, and is shown above the hull; the checkpoint's level starts with it charged again.
TEST_F(MissionTest, TheFittedShieldTakesTheHitsBeforeTheHull)
{
    Play(MissionInput("idle.input"), 480);
    const Seen& seen = m_seen;
    const float shield = InventorySceneWriter::ShopShieldBonus * 100.0f;
    ASSERT_GT(seen.m_shieldFell, 0) << "the shield is hit";
    ASSERT_GT(seen.m_hullFell, seen.m_shieldFell) << "the hull only once the shield is gone";
    EXPECT_EQ(seen.m_shieldWhenHullFell, 0.0f);
    ASSERT_GT(seen.m_reloaded, seen.m_lost);
    EXPECT_EQ(seen.m_maxShield, shield);
    EXPECT_EQ(seen.m_shield, shield) << "charged again after the reload";
    const std::string line =
        "Shield " + std::to_string(static_cast<int32_t>(shield)) + " / " + std::to_string(static_cast<int32_t>(shield));
    EXPECT_EQ(seen.m_shieldLine, std::u16string(line.begin(), line.end()));
    // The first hit flashes the view's edges; the warning shows once the hull is below 30, before
    // the craft is lost.
    EXPECT_GE(seen.m_flashShown, seen.m_shieldFell);
    EXPECT_LE(seen.m_flashShown, seen.m_shieldFell + 1) << "the frame of the hit or the next";
    ASSERT_GT(seen.m_hullLowShown, seen.m_hullFell);
    EXPECT_LT(seen.m_hullLowShown, seen.m_lost);
    EXPECT_LT(seen.m_healthWhenHullLow, 30.0f);
    EXPECT_GT(seen.m_healthWhenHullLow, 0.0f);
}

// The pointer lights the front end's item under it as it moves, and leaves the highlight alone
// off the items; a click one frame long chooses the lit item (Continue, with no save: the line
// that it could not be loaded).
TEST_F(MissionTest, ThePointerLightsTheMenuItemUnderItAndAShortClickChoosesIt)
{
    // Where the front end lays out its items (Start, Continue, Quit): from a point of the safe
    // rectangle of the 960 x 540 back buffer, one line apart; a point inside each item's text.
    const SafeRect safe = SafeRectOf(960, 540);
    const int32_t x = static_cast<int32_t>(safe.m_left + (safe.m_right - safe.m_left) * 0.62f) + 20;
    const auto itemY = [&](int32_t item) {
        return static_cast<int32_t>(safe.m_top + (safe.m_bottom - safe.m_top) * 0.4f) + 8 + 36 * item;
    };
    const struct
    {
        int32_t m_frame; // the pointer moves here, the highlight is read two frames later
        int32_t m_x;
        int32_t m_y;
        int32_t m_lit;
    } moves[] = {{60, x, itemY(2), 2}, {70, x, itemY(0), 0}, {80, x, itemY(1), 1}, {90, 100, 100, 1}};
    std::string script;
    for (const auto& move : moves)
        script += std::to_string(move.m_frame) + " mouse at " + std::to_string(move.m_x) + " " +
            std::to_string(move.m_y) + "\n";
    script += "100 mouse at " + std::to_string(x) + " " + std::to_string(itemY(1)) + "\n";
    script += "110 mouse down b1\n111 mouse up b1\n";
    Play(Script(script.c_str()), 130);
    const Seen& seen = m_seen;
    ASSERT_FALSE(seen.m_menuHighlight.empty());
    ASSERT_LT(seen.m_menuHighlight.begin()->first, moves[0].m_frame) << "the menu is up before the first move";
    EXPECT_EQ(seen.m_menuHighlight.at(moves[0].m_frame - 1), 0) << "Start at first";
    for (const auto& move : moves)
        EXPECT_EQ(seen.m_menuHighlight.at(move.m_frame + 2), move.m_lit)
            << "pointer at " << move.m_x << ", " << move.m_y;
    EXPECT_EQ(seen.m_sector1, 0) << "the click chose Continue, not Start";
    EXPECT_GE(seen.m_loadFailedShown, 110);
}

// Esc in the level pauses it under its menu, the craft held where it was; Esc again resumes;
// the menu's "Quit to the front end" goes back to the front end's menu through a level request.
TEST_F(MissionTest, EscPausesTheLevelAndItsMenuGoesBackToTheFrontEnd)
{
    Play(Script("50 key down enter\n51 key up enter\n"
                "90 key down space\n100 key down esc\n101 key up esc\n130 key down esc\n131 key up esc\n"
                "150 key down esc\n151 key up esc\n160 key down down\n161 key up down\n"
                "170 key down enter\n171 key up enter\n"),
         260);
    const Seen& seen = m_seen;
    ASSERT_GT(seen.m_sector1, 0);
    EXPECT_GE(seen.m_pausedFrames, 29 + 20);
    EXPECT_LE(seen.m_pausedFrames, 30 + 21);
    EXPECT_LT(seen.m_pausedDrift, 0.001f) << "held while paused";
    ASSERT_GE(seen.m_frontEndAgain, 170);
    EXPECT_EQ(seen.m_frontEndItems, 4) << "Start, Continue, Options, Quit";
    EXPECT_EQ(seen.m_states, ThreeLevelsFlow);
    // The mouse flies the craft captured; the menus and the pause menu have it free.
    EXPECT_GE(seen.m_capturedInLevel, 170 - seen.m_sector1 - seen.m_pausedFrames - 2);
    EXPECT_EQ(seen.m_capturedElsewhere, 0);
    // The menu's title clear below the HUD's top-centre lines (the opening line, the notice under
    // it); the items not highlighted light on a dark backdrop that holds them, readable over the
    // bright station.
    ASSERT_GT(seen.m_noticeShown, 0);
    EXPECT_GE(seen.m_pauseTitleTop - seen.m_topLinesBottom, 12.0f) << "a clear gap, a third of the menu's lines";
    ASSERT_EQ(seen.m_pauseDim.size(), 3u);
    const std::array<float, 4>& backdrop = seen.m_pauseBackdropRect;
    for (const auto& [colour, rect] : seen.m_pauseDim) {
        EXPECT_TRUE(rect[0] >= backdrop[0] && rect[1] >= backdrop[1] && rect[2] <= backdrop[2] &&
                    rect[3] <= backdrop[3])
            << "the item inside the backdrop";
        EXPECT_GE(WorstContrast(colour, seen.m_pauseBackdrop), 4.5f)
            << int(colour.r) << " " << int(colour.g) << " " << int(colour.b);
    }

    // The pad's Start pauses as Esc does.
    Play(Script("50 key down enter\n51 key up enter\n100 pad 0 down start\n101 pad 0 up start\n"), 120);
    EXPECT_GE(m_seen.m_pausedFrames, 19);
    EXPECT_LE(m_seen.m_pausedFrames, 21);
}

// Paused just after a hit, the view's red flash fades over its half second under the pause
// menu, as it does in flight, rather than framing the menu for as long as the pause lasts.
TEST_F(MissionTest, AHitsFlashFadesUnderThePauseMenu)
{
    // The menu's Start, thrust and the light gun held; Esc pauses as the raiders' first shots hit
    // (frame 90) and resumes a second later.
    Play(Script("40 key down down\n41 key up down\n45 key down up\n46 key up up\n50 key down enter\n"
                "51 key up enter\n53 key down space\n60 mouse down b1\n90 key down esc\n91 key up esc\n"
                "120 key down esc\n121 key up esc\n"),
         125);
    ASSERT_GT(m_seen.m_flashShown, 0);
    ASSERT_GE(m_seen.m_pausedFrames, 25);
    EXPECT_GT(m_seen.m_flashPausedFor, 0) << "the flash still showed as the level paused";
    EXPECT_LE(m_seen.m_flashPausedFor, 16) << "gone within its 15 frames";
}

// A device's input: the menu's Start, then a turn from frame 60 to 70 and a shot from frame 72.
struct DeviceCase
{
    const char* m_name;
    const char* m_script;
};

class MissionDeviceTest : public MissionTest, public testing::WithParamInterface<DeviceCase> { };

TEST_P(MissionDeviceTest, TheDeviceTurnsTheCraftAndFires)
{
    m_headingFrames[0] = 59;
    m_headingFrames[1] = 75;
    Play(Script(GetParam().m_script), 200);
    ASSERT_GT(m_seen.m_sector1, 0);
    ASSERT_LT(m_seen.m_sector1, 59);
    const float cosine = Vector::Dot(m_seen.m_forward[0], m_seen.m_forward[1]);
    EXPECT_LT(cosine, std::cos(10.0f * 3.14159265f / 180.0f)) << "turned by more than 10 degrees";
    const int32_t fired = static_cast<int32_t>(std::count_if(m_seen.m_shotFrames.begin(), m_seen.m_shotFrames.end(),
                                                             [](int32_t frame) { return frame >= 72; }));
    EXPECT_GT(fired, 0) << "a shot left after the fire input";
}

// The keyboard has no fire key: C locks on to the raider under the reticle, and the mouse's second
// button fires the heavy volley at full lock (a press before the lock is full fires one heavy
// shot). The mouse fires the light gun with its first button, the pad with its right trigger.
INSTANTIATE_TEST_SUITE_P(
    Devices, MissionDeviceTest,
    testing::Values(DeviceCase{"Keyboard",
                               "50 key down enter\n51 key up enter\n60 key down right\n71 key up right\n"
                               "72 key down c\n73 key up c\n90 mouse down b2\n91 mouse up b2\n"
                               "120 mouse down b2\n121 mouse up b2\n150 mouse down b2\n151 mouse up b2\n"},
                    DeviceCase{"Mouse",
                               "50 key down enter\n51 key up enter\n60 mouse move 30 0\n71 mouse move 0 0\n"
                               "72 mouse down b1\n80 mouse up b1\n"},
                    DeviceCase{"Pad",
                               "50 key down enter\n51 key up enter\n60 pad 0 down rb\n71 pad 0 up rb\n"
                               "72 pad 0 axis rt 255\n80 pad 0 axis rt 0\n"}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.m_name); });

} // namespace

#endif
