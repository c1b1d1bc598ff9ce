/*
 * Checks that collision debug drawing ends up as commands in the render command window and not in
 * the collision display's own recording. Each test resets the renderer and the window, draws one
 * shape and then reads the window by byte offset, which ties it to the exact layout of the
 * commands. The display, the installed commands and the window are global, so each test ends by
 * resetting them for the next one.
 */
#include "physics/CollisionDebugDisplay.h"
#include "platform/physics/Shapes.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The offset counts bytes, not words, and is not checked against the cursor, so a read past the
// written commands would return stale contents.
uint32_t WordAt(uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, RenderCommands::GetWindow() + offset, 4);
    return value;
}

float OverlayCollisionDebugCommandsFloatAt(uint32_t offset)
{
    float value;
    std::memcpy(&value, RenderCommands::GetWindow() + offset, 4);
    return value;
}

TEST(OverlayCollisionDebugCommandsTest, TheRendererSendsCollisionDrawingsToTheOverlay)
{
    Renderer::ResetForTests();
    RenderCommands::ResetForTests();
    platform::kit::BoxShape* box = platform::kit::BoxShape::Create({1.0f, 2.0f, 3.0f, 0.0f}, 0.05f);
    platform::kit::Transform place;
    place.m_translation = {4.0f, 5.0f, 6.0f, 0.0f};

    // Goes out as a command of its own, 8 bytes long, so the box's command starts at offset 8.
    CollisionDebugDisplay::Instance().GetCommands().SetColor(0xFF64D200);
    DebugDrawShape(box, place);
    EXPECT_EQ(CollisionDebugDisplay::Instance().GetRecording().GetCount(), 0) << "nothing goes to the recording";

    EXPECT_EQ(WordAt(0), static_cast<uint32_t>(RenderCommandOpcode::SetColor));
    EXPECT_EQ(WordAt(4), 0xFF64D200u);
    EXPECT_EQ(WordAt(8), static_cast<uint32_t>(RenderCommandOpcode::WireBox));
    // Centre, half extents, then the matrix rows.
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(12), 0.0f);
    // The half extents start at 28, after the opcode at 8 and the four floats of the centre at 12.
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(28), 1.0f);
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(36), 3.0f);
    // The matrix starts at 44 and its fourth row 48 bytes later, so x is at 92 and z at 100.
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(44 + 48), 4.0f);
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(44 + 56), 6.0f);
    // 8 bytes of colour and 4 of opcode, then 24 floats: 4 for the centre, 4 for the half extents
    // and 16 for the matrix, 108 bytes in all.
    EXPECT_EQ(RenderCommands::GetCursor(), 12u + 24u * 4u);

    box->RemoveReference();
    InstallCollisionDebugCommands(nullptr);
    CollisionDebugDisplay::ResetForTests();
    RenderCommands::ResetForTests();
}

TEST(OverlayCollisionDebugCommandsTest, CapsulesReachTheOverlayAsSpheresAndLines)
{
    Renderer::ResetForTests();
    RenderCommands::ResetForTests();
    platform::kit::CapsuleShape* capsule =
        platform::kit::CapsuleShape::Create({0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.5f);
    platform::kit::Transform place;
    place.m_translation = {4.0f, 5.0f, 6.0f, 0.0f};

    DebugDrawShape(capsule, place);
    EXPECT_EQ(CollisionDebugDisplay::Instance().GetRecording().GetCount(), 0) << "nothing goes to the recording";
    // WireSphere: centre, radius, ring and segment counts; Line3D: start and end.
    const uint32_t sphere = 4 + 16 + 4 + 8;
    // An opcode and two vectors of 16 bytes make 36 bytes; a sphere takes 32.
    const uint32_t line = 4 + 32;
    EXPECT_EQ(WordAt(0), static_cast<uint32_t>(RenderCommandOpcode::WireSphere));
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(4), 4.0f);
    // The vertices at y -1 and 1 are moved by 5, which puts the spheres at 4 and 6.
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(8), 4.0f) << "the first vertex placed";
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(12), 6.0f);
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(20), 0.5f);
    EXPECT_EQ(WordAt(sphere), static_cast<uint32_t>(RenderCommandOpcode::WireSphere));
    EXPECT_EQ(OverlayCollisionDebugCommandsFloatAt(sphere + 8), 6.0f) << "the second vertex placed";
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(WordAt(2 * sphere + i * line), static_cast<uint32_t>(RenderCommandOpcode::Line3D)) << i;
    // 2 * 32 + 4 * 36 = 208 bytes, so no command follows the fourth line.
    EXPECT_EQ(RenderCommands::GetCursor(), 2 * sphere + 4 * line);

    capsule->RemoveReference();
    InstallCollisionDebugCommands(nullptr);
    CollisionDebugDisplay::ResetForTests();
    RenderCommands::ResetForTests();
}

} // namespace
