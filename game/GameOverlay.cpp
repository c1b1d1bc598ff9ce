/*
 * Draws the on-screen diagnostics: a fading version line, the safe-area frame, camera and timing
 * figures, and memory bars. SetUpVersionText fills the text once, Tick starts and runs down its
 * display time, and Draw reads both. The other parts are switched by configuration values read at
 * every Draw. The info lines and the memory rows share one running y position, so whichever are
 * shown stack without gaps.
 */
#include "game/GameOverlay.h"

#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/entity/StaticConfig.h"
#include "game/KTGameHelpers.h"
#include "input/InputManager.h"
#include "input/KeyboardDevice.h"
#include "platform/os/VirtualMemory.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef VR_VERSION_MAJOR
#define VR_VERSION_MAJOR 0
#define VR_VERSION_MINOR 0
#define VR_VERSION_PATCH 0
#define VR_VERSION_TWEAK 0
#endif

namespace {

// The heaps the memory overlay shows, in its order.
constexpr const char* OverlayHeaps[] = {"Engine", "Debug",    "Effects", "FMOD", "Havok",
                                        "Lua",    "Overflow", "Network", "UI"};

} // namespace

// Until this has run Draw must find an empty text, which it takes as nothing to show.
void GameOverlay::SetUpVersionText()
{
    std::snprintf(m_versionText, sizeof(m_versionText), "Version: %d.%d.%d.%d", VR_VERSION_MAJOR, VR_VERSION_MINOR,
                  VR_VERSION_PATCH, VR_VERSION_TWEAK);
}

// The key is looked at just while no version line is showing, so pressing it again during the
// display does not extend it. The last subtraction may leave the timer slightly below zero, which
// counts as expired.
void GameOverlay::Tick(float dt)
{
    if (m_versionTimer > 0.0f) {
        m_versionTimer -= dt;
    } else {
        // The key id is looked up once, at the first tick with the timer expired, and kept for the
        // rest of the run. An id of 0 means no such key, and the line can then not be called up.
        static const int32_t s_f8 = KeyboardDevice::GetKeyId(VersionKeyScanCode);
        if (s_f8 != 0 && InputManager::Instance().WasInputPressed(VIDevice::Keyboard, 0, s_f8, 0))
            m_versionTimer = VersionDisplaySeconds;
    }
}

// Issues render commands in order; font and colour are state that lasts until set again, so each
// section sets its colour before it draws.
void GameOverlay::Draw(EntityHandle* cameraManager)
{
    const SafeRect safe = GetBackBufferSafeRect();
    // A negative size stands for the whole back buffer.
    RenderCommands::SetScissorRect(0, 0, -1, -1);
    // This font serves the whole overlay, not just the version line.
    RenderCommands::SetFont(FontTable::LargeFont);
    if (m_versionTimer > 0.0f && m_versionText[0] != '\0') {
        // The opacity falls in step with the time left: full at the start, and halfway through 255
        // * 0.5 = 127.5, cut to 127. The clamp keeps the value within a colour byte.
        const auto alpha =
            static_cast<uint32_t>(std::clamp(255.0f * m_versionTimer / VersionDisplaySeconds, 0.0f, 255.0f));
        // Right-aligned by the font's fixed cell width at the back buffer's text scale, so that
        // the whole line stays inside.
        const auto width = static_cast<int32_t>(std::strlen(m_versionText)) *
            FontTable::CharacterWidthAt(FontTable::LargeFont, GraphicsDevice::GetBackBufferHeight());
        RenderCommands::SetColor(255, 255, 255, alpha);
        RenderCommands::DrawText(safe.m_right - width, safe.m_top, m_versionText);
    }
    if (StaticConfig::Find("Debug\\UI", "ShowScreenSafeArea")->GetBool()) {
        // The four lines run round the rectangle from the top left corner: along the top, down the
        // right side, back along the bottom and up the left.
        RenderCommands::SetColor(0, 160, 0, 255);
        RenderCommands::DrawLine2D(safe.m_left, safe.m_top, safe.m_right, safe.m_top);
        RenderCommands::DrawLine2D(safe.m_right, safe.m_top, safe.m_right, safe.m_bottom);
        RenderCommands::DrawLine2D(safe.m_right, safe.m_bottom, safe.m_left, safe.m_bottom);
        RenderCommands::DrawLine2D(safe.m_left, safe.m_bottom, safe.m_left, safe.m_top);
    }
    constexpr int32_t LineHeight = 16;
    // The rows begin one line below the safe top, the height at which the version text is drawn.
    int32_t y = safe.m_top + LineHeight;
    char line[128];
    // Draws one row at the left edge and moves y down by 16. It captures y by reference, so the
    // memory bars further down continue where the last text row ended.
    auto text = [&](const char* content) {
        RenderCommands::DrawText(safe.m_left, y, content);
        y += LineHeight;
    };
    if (StaticConfig::Find("Debug", "ShowInfo")->GetBool()) {
        Engine& engine = Engine::Instance();
        RenderCommands::SetColor(255, 255, 255, 255);
        // When the handle does not lead to a camera behaviour, the camera and AI rows are left out
        // and the timing rows move up into their place.
        if (auto* camera = dynamic_cast<CameraBehaviorEntity*>(EntityOf(cameraManager))) {
            const Vector position = camera->GetCameraPosition();
            std::snprintf(line, sizeof(line), "(%.2f)  X: %.2f Y: %.2f Z: %.2f", static_cast<double>(position.Length()),
                          static_cast<double>(position.x), static_cast<double>(position.y),
                          static_cast<double>(position.z));
            text(line);
            // The orientation in degrees: yaw about the world up, pitch above the horizon, roll
            // of the right row out of the horizontal.
            const Matrix world = camera->GetWorldMatrix();
            // The look row gives pitch and yaw: (0, 0, 1) reads pitch 0 and yaw 0, (1, 0, 0) reads
            // yaw 90. The clamps matter because rounding can push a component just past 1, where
            // asin has no result.
            const Vector look = world.GetLook();
            const Vector right = world.GetRight();
            constexpr double Degrees = 180.0 / 3.14159265358979323846;
            std::snprintf(line, sizeof(line), "Pitch: %.2f Yaw: %.2f Roll: %.2f",
                          std::asin(std::clamp(static_cast<double>(look.y), -1.0, 1.0)) * Degrees,
                          std::atan2(static_cast<double>(look.x), static_cast<double>(look.z)) * Degrees,
                          std::asin(std::clamp(static_cast<double>(right.y), -1.0, 1.0)) * Degrees);
            text(line);
            // The stored position changes just in this block, so the shift is measured from the
            // last time these rows were drawn. After ShowInfo has been off, the first value covers
            // the whole gap rather than one frame.
            const Vector moved = Vector::Subtract(position, m_cameraPosition);
            m_cameraPosition = position;
            std::snprintf(line, sizeof(line), "(%.2f) dX: %.2f dY: %.2f dZ: %.2f", static_cast<double>(moved.Length()),
                          static_cast<double>(moved.x), static_cast<double>(moved.y), static_cast<double>(moved.z));
            text(line);
            // The AI rows appear just when the camera's target is a character whose player is of
            // the AI kind.
            const auto* target = dynamic_cast<const CharacterEntity*>(EntityOf(camera->GetTargetEntity()));
            const Player* player = target != nullptr ? target->GetPlayer() : nullptr;
            if (player != nullptr && player->GetBaseKind() == Player::KindAI) {
                std::snprintf(line, sizeof(line), "AI Name: %s", OrEmpty(target->GetName()));
                text(line);
                const StateMachine* machine = target->GetStateMachine();
                // A character without a state machine, or a machine without a current state, still
                // gets its row, with an empty state name.
                const ::State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
                std::snprintf(line, sizeof(line), "AI State: %s", state != nullptr ? OrEmpty(state->GetName()) : "");
                text(line);
            }
        }
        std::snprintf(line, sizeof(line), "FPS: %3.2f", static_cast<double>(engine.GetFrameRate()));
        text(line);
        // Seconds become whole milliseconds with the fraction cut off: 0.0125 s shows as 12.
        std::snprintf(line, sizeof(line), "Idle: %d(ms)", static_cast<int32_t>(engine.GetIdleSeconds() * 1000.0f));
        text(line);
        std::snprintf(line, sizeof(line), "Unsynced Fps: %3.2f", static_cast<double>(engine.GetUncappedFrameRate()));
        text(line);
        std::snprintf(line, sizeof(line), "Network Time: %3.2f",
                      static_cast<double>(GameNetworkChannel::Instance().GetTime()));
        text(line);
    }
    if (StaticConfig::Find("Debug", "ShowMemoryInfo")->GetBool()) {
        struct Row
        {
            const char* name;
            const MemoryArena* arena;
        };
        // Outside the game the Game arena's entry is null, and the loop below passes over it.
        const Row rows[] = {{"EngineDB", &Engine::Instance().GetEngineArena()},
                            {"Game", IsGame() ? &GameApplication::GetGameArena() : nullptr},
                            {"Level", &GameApplication::GetLevelArena()}};
        // Draws one usage row: a bar up to 100 wide, then the name and the raw figures in the same
        // colour. It is green below 80 percent, yellow from 80 and red from 90; 7 of 8 gives
        // 0.875, a yellow bar 87 wide. A total of 0 counts as empty instead of dividing by zero.
        auto bar = [&](const char* name, int32_t used, int32_t total) {
            const float share = total > 0 ? static_cast<float>(used) / static_cast<float>(total) : 0.0f;
            if (share >= 0.9f)
                RenderCommands::SetColor(255, 0, 0, 255);
            else if (share >= 0.8f)
                RenderCommands::SetColor(255, 255, 0, 255);
            else
                RenderCommands::SetColor(0, 255, 0, 255);
            constexpr int32_t BarWidth = 100;
            // A share above 1 is cut to a full bar, while the text still shows the true numbers.
            const auto filled = static_cast<int32_t>(std::min(share, 1.0f) * BarWidth);
            RenderCommands::FillRect(safe.m_left, y + 4, filled, LineHeight - 8);
            std::snprintf(line, sizeof(line), "%s %d/%d", name, used, total);
            RenderCommands::DrawText(safe.m_left + BarWidth + 8, y, line);
            y += LineHeight;
        };
        for (const Row& row : rows) {
            if (row.arena == nullptr)
                continue;
            bar(row.name, row.arena->GetUsed(), row.arena->GetSize());
            // The second row under the same name is the arena's overflow, so a filled main part
            // and a growing overflow can be seen together.
            bar(row.name, row.arena->GetOverflowUsed(), row.arena->GetOverflowSize());
        }
        NamedHeapManager& heaps = NamedHeapManager::Instance();
        // A heap that is not found gets no row.
        for (const char* name : OverlayHeaps)
            if (const NamedHeap* heap = heaps.FindHeap(name))
                bar(name, heap->GetUsedBytes(), heap->GetTotalBytes());
        platform::MemoryStatus status;
        platform::GlobalMemoryStatus(status);
        // Back to white, since the last bar left its warning colour set.
        RenderCommands::SetColor(255, 255, 255, 255);
        // What is in use is the total less what is available, in units of 1024 bytes, padded with
        // zeros to at least six digits. The casts match the type that the format string expects.
        std::snprintf(line, sizeof(line), "Virtual:  %06lluKB/%06lluKB",
                      static_cast<unsigned long long>((status.totalVirtual - status.availableVirtual) / 1024),
                      static_cast<unsigned long long>(status.totalVirtual / 1024));
        text(line);
        std::snprintf(line, sizeof(line), "Physical: %06lluKB/%06lluKB",
                      static_cast<unsigned long long>((status.totalPhysical - status.availablePhysical) / 1024),
                      static_cast<unsigned long long>(status.totalPhysical / 1024));
        text(line);
    }
}
