#include "DefaultGameFixture.h"
#include "ModesDevice.h"

#include "characters/CharacterEntityData.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "game/KTGame.h"
#include "game/SaveDataManager.h"
#include "game/ScenarioManager.h"
#include "game/UIFlow.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "platform/gpu/Rules.h"
#include "platform/gpu/headless/Gpu.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/LightEntities.h"
#include "render/RenderCommands.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "support/DefaultSceneWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "ui/OverlayRecord.h"
#include "ui/UIFrame.h"
#include "ui/UIManager.h"
#include "ui/UIReticle.h"
#include "ui/UITextItem.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The HUD script's layout: the radar's sizes, the root frame and the mission text's id.
constexpr float RadarSize = 128.0f;
constexpr float RadarInnerSize = 96.0f;
constexpr float RadarViewSize = 48.0f;
constexpr int32_t DefaultLevelHudMissionTextId = 10;

Vector TranslationOf(const Entity& entity)
{
    Matrix world;
    return entity.GetWorldMatrix(world).GetTranslation();
}

// The game started on the default game database, with Sector_1's level script, its HUD and the
// player's inventory, with the UI manager the game runs.
class DefaultLevelHudTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        WriteDatabases({.withHud = true, .withLevelScript = true, .withInventory = true});
        ASSERT_TRUE(Start());
    }
};

TEST_F(DefaultLevelHudTest, Sector1sScriptsStartItsHudAndSpawnPlayer1OnTeam1AtItsCheckpoint)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    UIManager& ui = UIManager::Instance();
    // The level start itself shows no HUD: the level script starts it on its first frame.
    EXPECT_EQ(ui.GetStateMachine(), nullptr);
    EXPECT_EQ(ui.GetRadar()->GetBackground().GetTexture(), nullptr);
    EXPECT_EQ(Named(KTGame::PlayerName), nullptr);
    GetEngine().Frame();
    ScenarioManager* scenario = ScenarioManager::GetCurrent();
    ASSERT_NE(scenario, nullptr);
    EXPECT_EQ(Named(KTGame::ScenarioManagerName), scenario);
    EXPECT_TRUE(ui.HasScenarioManager());

    // The UI script runs the level's state machine in "UI_HUD".
    StateMachine* machine = ui.GetStateMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(machine->GetCurrentState(), nullptr);
    EXPECT_STREQ(machine->GetCurrentState()->GetName(), "UI_HUD");
    EXPECT_NE(machine->GetState("UI_WinScreen"), nullptr);

    // Under the HUD's root frame: the radar in the safe rectangle's bottom left, the reticle's
    // textures with soft lock on, and the mission's opening line on the primary notifier.
    UIFrame* hud = ui.FindFrame(UIManager::HudFrameId);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetParent(), nullptr);
    const SafeRect safe = GetRunningSafeRect();
    const UIRadarParameters& radar = ui.GetRadar()->GetParameters();
    EXPECT_NE(ui.GetRadar()->GetBackground().GetTexture(), nullptr);
    // The HUD's sizes are those of 720 lines, scaled to the back buffer's height.
    const float scale = static_cast<float>(safe.m_top + safe.m_bottom) / 720.0f;
    EXPECT_EQ(radar.m_x, safe.m_left);
    EXPECT_EQ(radar.m_y, safe.m_bottom - static_cast<int32_t>(std::floor(RadarSize * scale)));
    EXPECT_EQ(radar.m_width, std::floor(RadarSize * scale));
    EXPECT_EQ(radar.m_innerWidth, std::floor(RadarInnerSize * scale));
    EXPECT_EQ(radar.m_viewHeight, RadarViewSize);
    UIReticle* reticle = ui.GetReticle();
    EXPECT_EQ(ui.GetRadar()->GetFrame()->GetParent(), hud);
    EXPECT_EQ(reticle->GetFrame()->GetParent(), hud);
    EXPECT_NE(reticle->GetPrimarySprite().GetTexture(), nullptr);
    EXPECT_NE(reticle->GetSecondarySprite().GetTexture(), nullptr);
    EXPECT_TRUE(reticle->IsSoftLockEnabled());
    EXPECT_STREQ(reticle->GetProjectileManagerName(), GameDatabaseWriter::AttackWeaponsName);
    EXPECT_STREQ(reticle->GetProjectileTypeName(), GameDatabaseWriter::AttackLightShot);
    UINotificationGroup* notifier = ui.GetPrimaryNotifier();
    EXPECT_EQ(notifier->GetFrame()->GetParent(), hud);
    UITextItem* text = ui.FindTextItem(DefaultLevelHudMissionTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFrame()->GetParent(), notifier->GetFrame());
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(ShownText(*text), GameDatabaseWriter::MissionStartText);

    // The level script bought the shield on sale and fitted it.
    auto* inventory = dynamic_cast<InventoryEntity*>(Named(InventorySceneWriter::InventoryName));
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->GetCredits(), InventorySceneWriter::Credits - InventorySceneWriter::ShopShieldCost);
    ASSERT_NE(inventory->GetCurrentShield(), nullptr);
    EXPECT_STREQ(inventory->GetCurrentShield()->GetName(), InventorySceneWriter::ShopShieldName);
    EXPECT_FLOAT_EQ(inventory->GetCurrentShieldBonus(), InventorySceneWriter::ShopShieldBonus);

    // Player1 came from the scenario's team-1 spawn point, the checkpoint, and flies behind
    // the flight camera.
    auto* player = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    ASSERT_NE(player, nullptr);
    EntityHandle* playerHandle = SceneManager::Instance().GetEntityFromLookup(KTGame::PlayerName);
    EXPECT_EQ(m_game.GetLocalPlayerCharacter(), player);
    EXPECT_EQ(scenario->GetSpawnPointCount(), 1);
    EXPECT_EQ(scenario->GetLocalPlayerTeam(), 1);
    Entity* checkpoint = Named(GameDatabaseWriter::Sector1Checkpoint);
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_LT(Vector::Subtract(TranslationOf(*player), TranslationOf(*checkpoint)).Length(), 1.0f);
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetCurrentBehavior(), static_cast<int32_t>(CameraType::Flight));
    EXPECT_EQ(camera->GetTargetEntity(), playerHandle);

    // On team 1 as a flight target, alive by its net variable 0, counted among the living;
    // never on its own radar.
    EXPECT_EQ(scenario->FindTeam(playerHandle), 1);
    int32_t found = 0;
    for (int32_t i = 0; i < scenario->GetRegisteredCount(); ++i) {
        int32_t team = 0;
        int32_t targetType = 0;
        if (scenario->GetRegistered(i, team, targetType) == playerHandle) {
            ++found;
            EXPECT_EQ(team, 1);
            EXPECT_EQ(targetType, ScenarioManager::TargetTypeFlight);
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(player->GetNetVarHandle("Alive"), 0);
    EXPECT_EQ(player->GetNetVarInt(0), 1);
    EXPECT_EQ(scenario->GetLivingCount(1, ScenarioManager::TargetTypeFlight), 1);
    for (int32_t i = 0; i < UIRadar::EntityBlipCount; ++i)
        EXPECT_NE(ui.GetRadar()->GetEntityBlip(i).GetEntityHandle(), playerHandle);
}

TEST_F(DefaultLevelHudTest, TheLevelScriptPutsAnAICraftOfTheLevelOnTeam2AndTheRadar)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    GetEngine().Frame();
    ScenarioManager* scenario = ScenarioManager::GetCurrent();
    ASSERT_NE(scenario, nullptr);
    EntityHandle* raider = SceneManager::Instance().GetEntityFromLookup(GameDatabaseWriter::RaiderName);
    ASSERT_NE(raider, nullptr);
    EXPECT_EQ(scenario->FindTeam(raider), 2);
    int32_t found = 0;
    for (int32_t i = 0; i < scenario->GetRegisteredCount(); ++i) {
        int32_t team = 0;
        int32_t targetType = 0;
        if (scenario->GetRegistered(i, team, targetType) == raider) {
            ++found;
            EXPECT_EQ(team, 2);
            EXPECT_EQ(targetType, ScenarioManager::TargetTypeFlight);
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(raider->GetEntity()->GetNetVarHandle("Alive"), 0);
    EXPECT_EQ(raider->GetEntity()->GetNetVarInt(0), 1);
    EXPECT_EQ(scenario->GetLivingCount(2, ScenarioManager::TargetTypeFlight), GameDatabaseWriter::RaiderCount);

    // One blip from 101 on, of an enemy's kind.
    std::vector<const UIEntityRadarComponent*> blips;
    UIRadar* radar = UIManager::Instance().GetRadar();
    for (int32_t i = 0; i < UIRadar::EntityBlipCount; ++i)
        if (radar->GetEntityBlip(i).IsInUse() && radar->GetEntityBlip(i).GetEntityHandle() == raider)
            blips.push_back(&radar->GetEntityBlip(i));
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_GE(blips[0]->GetId(), UIManager::FirstTrackingId);
    EXPECT_EQ(blips[0]->GetBlipKind(), 3);
}

TEST_F(DefaultLevelHudTest, TheSunsKeyAndFillWithTheAmbientLightShowACraftFromEverySide)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    GetEngine().Frame();
    auto* sun = dynamic_cast<KeyFillLightEntity*>(Named(DefaultSceneWriter::SunName));
    ASSERT_NE(sun, nullptr) << "the sun is a key light with a fill";
    const Vector* ambient = SceneManager::Instance().GetLevelAmbientColor();
    ASSERT_NE(ambient, nullptr);
    sun->m_light.Update();
    const Vector& key = sun->m_light.m_shaderVectors[1];
    const Vector& fill = sun->m_light.m_shaderVectors[3];
    // The light on a face turned to the sun and on one turned away (linear light, per channel):
    // the far side keeps at least a quarter of the near side's (the shape shows, as a key to
    // fill ratio of up to 4 : 1 does), the near side stays within 1.5 (no washed-out plates).
    const float lit[3] = {ambient->x + key.x, ambient->y + key.y, ambient->z + key.z};
    const float away[3] = {ambient->x + fill.x, ambient->y + fill.y, ambient->z + fill.z};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(away[i], 0.25f * lit[i]);
        EXPECT_LE(lit[i], 1.5f);
    }
}

TEST_F(DefaultLevelHudTest, TheAutoSavesIndicatorIsATextItemAtTheSafeRectanglesBottomRight)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    UIManager& ui = UIManager::Instance();
    const int32_t id = SaveDataManager::SavingIndicatorId;
    SaveDataManager saves;
    saves.PerformAutoSave();
    UITextItem* item = ui.FindTextItem(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFrame()->GetParent(), ui.GetScreenFrame());
    EXPECT_TRUE(item->IsVisible());
    EXPECT_TRUE(item->GetVisualText().HasText());
    EXPECT_EQ(item->GetVisualText().GetHorizontalAlignment(), HAlignRight);
    EXPECT_EQ(item->GetVisualText().GetVerticalAlignment(), VAlignBottom);
    const SafeRect safe = GetRunningSafeRect();
    EXPECT_EQ(item->GetWorldPosition().x, static_cast<float>(safe.m_right));
    EXPECT_EQ(item->GetWorldPosition().y, static_cast<float>(safe.m_bottom));
    EXPECT_EQ(item->GetColor().a, 255);

    // Its alpha pulses at 2 a second; after its second it goes back to the pool.
    saves.Update(0.25f);
    EXPECT_EQ(item->GetColor().a, 128);
    saves.Update(0.8f);
    EXPECT_EQ(ui.FindTextItem(id), nullptr);
    EXPECT_EQ(saves.GetSavingIndicatorTimer(), -1.0f);
    saves.CancelOperation();

    // With the pool full the save goes on without an indicator.
    GameFlowServices& flow = GameFlowServices::Instance();
    std::vector<UITextItem*> taken;
    while (UITextItem* other = ui.CreateTextItem(500))
        taken.push_back(other);
    EXPECT_FALSE(flow.ShowSavingIndicator(id, SaveDataManager::SavingIndicatorText));
    EXPECT_FALSE(flow.SetSavingIndicatorAlpha(id, 1.0f));
    for (size_t i = 0; i < taken.size(); ++i)
        ui.ReleaseTextItem(500);
}

constexpr int32_t LockTextId = 55;
constexpr int32_t LockTrackId = 56;
constexpr int32_t LockFillId = 57;

// A centred text item's rectangle on the screen: left, top, right, bottom.
std::array<float, 4> CentredRect(UITextItem& text)
{
    const Vector at = text.GetWorldPosition();
    const float left = at.x - text.GetTextWidth() / 2.0f;
    return {left, at.y, left + text.GetTextWidth(), at.y + text.GetTextHeight()};
}

std::array<float, 4> FrameRect(UIFrame& frame)
{
    const Vector at = frame.GetWorldTranslation();
    return {at.x, at.y, at.x + frame.GetWidth(), at.y + frame.GetHeight()};
}

bool Apart(const std::array<float, 4>& a, const std::array<float, 4>& b)
{
    return a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
}

// While the craft locks on, the lock's line under the reticle shows its text above its bar:
// neither covers the other at any resolution the options offer, the HUD laid out again (and its
// texts grown above 720 lines) after each change.
TEST_F(DefaultLevelHudTest, TheLockTextAndItsBarDoNotOverlapAtAnyResolution)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    GetEngine().Frame();
    auto* player = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    EntityHandle* raider = SceneManager::Instance().GetEntityFromLookup(GameDatabaseWriter::RaiderName);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(raider, nullptr);
    player->SetLockTarget(raider);
    // The adapter's common modes and the desktops the game is played on: the pictures' window
    // and two larger than the common modes.
    std::vector<platform::DisplayMode> modes = platform::GpuCommonModes();
    for (const auto& [width, height] : {std::pair{960u, 540u}, std::pair{2560u, 1440u}, std::pair{3840u, 2160u}})
        modes.push_back(platform::DisplayMode{width, height, 60, platform::GPU_FORMAT_X8R8G8B8});
    ModesDevice device(modes);
    UIManager& ui = UIManager::Instance();
    for (const platform::DisplayMode& mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.width << " x " << mode.height);
        ASSERT_TRUE(ModesDevice::Use(mode, m_services));
        GetEngine().Frame();
        GetEngine().Frame();
        UITextItem* text = ui.FindTextItem(LockTextId);
        UIFrame* track = ui.FindFrame(LockTrackId);
        UIFrame* fill = ui.FindFrame(LockFillId);
        ASSERT_TRUE(text != nullptr && track != nullptr && fill != nullptr);
        ASSERT_TRUE(text->IsVisible() && track->IsVisible()) << "the craft locks on";
        // The text is centred on its place, its top there.
        const std::array<float, 4> line = CentredRect(*text);
        const std::array<float, 4> bar = FrameRect(*track);
        EXPECT_GT(text->GetTextHeight(), 0.0f);
        EXPECT_GT(track->GetHeight(), 0.0f);
        EXPECT_TRUE(Apart(line, bar)) << "text " << line[0] << " " << line[1] << " " << line[2] << " " << line[3]
                                      << ", bar " << bar[0] << " " << bar[1] << " " << bar[2] << " " << bar[3];
        EXPECT_GE(bar[1], line[3]) << "the bar below the text";
        EXPECT_EQ(fill->GetWorldTranslation().y, bar[1]) << "the filled share on its track";
    }
}

// The next target's distance, written beside its bracket, keeps clear of the lock's line under
// the reticle at each size the game is played at: the next raider is put at every place around
// the line (a grid of screen points a few pixels apart) and the reticle drawn.
TEST_F(DefaultLevelHudTest, TheNextTargetsDistanceKeepsClearOfTheLockLineAtEverySize)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    GetEngine().Frame();
    auto* player = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    EntityHandle* locked = SceneManager::Instance().GetEntityFromLookup(GameDatabaseWriter::RaiderName);
    EntityHandle* next = SceneManager::Instance().GetEntityFromLookup("Raider2");
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
    ASSERT_TRUE(player != nullptr && locked != nullptr && next != nullptr && camera != nullptr);
    auto* nextCraft = dynamic_cast<FlightCharacterEntity*>(next->GetEntity());
    ASSERT_NE(nextCraft, nullptr);
    const std::vector<platform::DisplayMode> modes = {{960, 540, 60, platform::GPU_FORMAT_X8R8G8B8},
                                                      {1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8},
                                                      {1920, 1080, 60, platform::GPU_FORMAT_X8R8G8B8}};
    ModesDevice device(modes);
    UIManager& ui = UIManager::Instance();
    UIReticle* reticle = ui.GetReticle();
    for (const platform::DisplayMode& mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.width << " x " << mode.height);
        ASSERT_TRUE(ModesDevice::Use(mode, m_services));
        player->SetLockTarget(locked);
        GetEngine().Frame();
        GetEngine().Frame();
        UITextItem* text = ui.FindTextItem(LockTextId);
        UIFrame* track = ui.FindFrame(LockTrackId);
        ASSERT_TRUE(text != nullptr && track != nullptr);
        ASSERT_TRUE(text->IsVisible() && track->IsVisible()) << "the craft locks on";
        const std::array<float, 4> line = CentredRect(*text);
        const std::array<float, 4> bar = FrameRect(*track);
        player->SetNextLockTarget(next);
        const View& view = *camera->GetView();
        // A depth about 300 units ahead of the camera.
        const float depth =
            Matrix::TransformProjected(view.GetViewProjection(),
                                       Vector::Sum(view.GetPosition(), Vector::Scale(view.GetDirection(), 300.0f)))
                .z;
        const auto width = static_cast<float>(mode.width);
        const auto height = static_cast<float>(mode.height);
        const int32_t advance = FontTable::CharacterWidthAt(FontTable::SmallFont, mode.height);
        const int32_t textHeight = FontTable::HeightAt(FontTable::SmallFont, mode.height);
        int32_t drawn = 0;
        for (float py = line[1] - 60.0f; py <= bar[3] + 20.0f; py += 3.0f) {
            for (float px = line[0] - 120.0f; px <= line[2] + 20.0f; px += 4.0f) {
                const Vector at = Matrix::TransformProjected(
                    view.GetInverseViewProjection(),
                    Vector(px / width * 2.0f - 1.0f, 1.0f - py / height * 2.0f, depth, 1.0f));
                Matrix place = Matrix::Identity;
                place.SetTranslationFromVector(Vector(at.x, at.y, at.z, 1.0f));
                nextCraft->Reset(place, false);
                // The recording renderer never replays the overlay: emptied first, it holds the
                // reticle's commands alone.
                RenderCommands::Discard();
                reticle->Draw();
                const std::vector<std::string> lines = OverlayRecord();
                RenderCommands::Discard();
                for (const std::string& command : lines) {
                    int32_t x = 0, y = 0;
                    char distance[16] = {};
                    if (std::sscanf(command.c_str(), "text %d %d %15s", &x, &y, distance) != 3)
                        continue;
                    ++drawn;
                    const std::array<float, 4> written = {
                        static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(x + advance * static_cast<int32_t>(std::strlen(distance))),
                        static_cast<float>(y + textHeight)};
                    EXPECT_TRUE(Apart(written, line) && Apart(written, bar))
                        << distance << " at " << x << ", " << y << " (the raider at " << px << ", " << py << ")";
                }
            }
        }
        EXPECT_GT(drawn, 100) << "the next raider's distance is written";
    }
}

} // namespace
