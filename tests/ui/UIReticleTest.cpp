/*
 * Checks how the reticle formats distances, slews onto a lock target and draws brackets, arrows
 * and target information. Most tests place crafts at chosen screen pixels, register them in a
 * scenario, then run Update or Draw on the reticle owned by UIManager. Draw output is read back as
 * text records, where order matters because a colour or font record applies to the shapes after
 * it. The reticle belongs to a singleton and outlives each test, so tests set the soft lock they
 * need before relying on it.
 */
#include "HudTestSupport.h"

#include "engine/services/ServiceTable.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "script/ScriptGlobalsGame.h"
#include "ui/UIReticle.h"
#include "ui/UIScriptServices.h"
#include "ui/UITextItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The limit is inclusive: 1100 still prints as whole metres, while 1101 is divided by 1000 and cut
// to one decimal, giving 1.1km.
TEST(UIReticleText, DistancesUpTo1100AreMetresAndFurtherOnesKilometres)
{
    struct Case
    {
        float distance;
        const char* text;
    };
    for (const Case& c :
         std::vector<Case>{{0.0f, "0m"}, {1100.0f, "1100m"}, {1101.0f, "1.1km"}, {25000.0f, "25.0km"}}) {
        // Eight bytes are enough for the longest text here, "25.0km", which needs six characters
        // and a terminator.
        char text[8];
        UIReticle::FormatDistance(c.distance, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(UIReticleText, SoftLockNamesAreCutAndNullGivesAnEmptyName)
{
    UIReticle reticle;
    // The first 19 characters of the manager name are kept, so the cut falls just after
    // "Projectile". The null type name must read back as an empty string, not as a null pointer.
    reticle.EnableSoftLock(true, "AVeryLongProjectileManagerName", nullptr);
    EXPECT_TRUE(reticle.IsSoftLockEnabled());
    EXPECT_STREQ(reticle.GetProjectileManagerName(), "AVeryLongProjectile");
    EXPECT_STREQ(reticle.GetProjectileTypeName(), "");
    // Enabling the soft lock does not by itself put the reticle on a target; that takes Update
    // with a lock target set.
    EXPECT_FALSE(reticle.IsSoftLockOnTarget());
}

TEST(UIReticleText, TheScriptGlobalReachesTheManagersReticle)
{
    UIScriptServices services;
    // The script global finds the UI through this service slot, so the slot has to be filled
    // before the call. It is emptied right after it, because the services object is a local and
    // the pointer would dangle once the test returns.
    InstallService(&ServiceTable::m_scriptGame, &services);
    ScriptGlobals::Reticle_EnableSoftLock(true, "Guns", "Shot");
    InstallService(&ServiceTable::m_scriptGame, nullptr);
    UIReticle* reticle = UIManager::Instance().GetReticle();
    EXPECT_TRUE(reticle->IsSoftLockEnabled());
    EXPECT_STREQ(reticle->GetProjectileManagerName(), "Guns");
    EXPECT_STREQ(reticle->GetProjectileTypeName(), "Shot");
    // The reticle is shared through UIManager, so the soft lock is switched off again to keep it
    // out of later tests.
    reticle->EnableSoftLock(false, nullptr, nullptr);
}

// The local player's craft behind the camera, a projectile manager "Guns" with a type "Shot"
// whose aim box spans the screen, and a soft-locking reticle.
class UIReticleTest : public HudTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the manager, player and reticle set up below build
        // on the world it prepares.
        HudTest::SetUp();
        ProjectileTypeDesc shot = LinearType("Shot");
        // The aim assist must be set before the descriptor is handed to AddManager. A soft lock
        // depends on the target lying inside the aim box of this projectile type.
        shot.m_aimAssist = 40.0f;
        m_guns = AddManager("Guns", {shot});
        m_player = Player1();
        m_reticle = UIManager::Instance().GetReticle();
        m_reticle->SetTexture("NoTexture");
        m_reticle->SetTextureSecondary("NoTexture");
        // These names must match the manager and type created above; with a type name that is not
        // found, the reticle never reaches a target.
        m_reticle->EnableSoftLock(true, "Guns", "Shot");
    }

    // A point at depth 150 that projects to the screen pixel.
    static Vector AtPixel(float px, float py)
    {
        // This inverts the projection: the pixel is mapped to the range -1 to 1, then scaled by
        // the depth, with x doubled for the wider view. With the screen centre at (1200, 600),
        // pixel (200, 600) gives x = (0.1667 - 1) * 2 * 150 = -250 and y = 0.
        const float z = 150.0f;
        const float x = (px / ScreenWidth * 2.0f - 1.0f) * 2.0f * z;
        // Pixel rows grow downwards while world y grows upwards, hence the flipped sign: row 0
        // maps to y = +150.
        const float y = (1.0f - py / ScreenHeight * 2.0f) * z;
        return Vector(x, y, z, 1.0f);
    }

    // Places a craft at a point with an identity rotation. The cast is unchecked, so the entity
    // passed in must really be a FlightCharacterEntity.
    static void Move(Entity* entity, const Vector& at)
    {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(at);
        static_cast<FlightCharacterEntity*>(entity)->Reset(m, false);
    }

    std::vector<std::string> Draw()
    {
        // The buffer is emptied first, so the returned records come from this one draw and index 0
        // is its first command.
        RenderCommands::ResetForTests();
        m_reticle->Draw();
        return OverlayRecord();
    }

    // Matches on the start of a record, so "line" finds a line with any coordinates. A record
    // shorter than the prefix compares unequal and does not match.
    static bool Has(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
    }

    ProjectileManagerEntity* m_guns = nullptr;
    FlightCharacterEntity* m_player = nullptr;
    UIReticle* m_reticle = nullptr;
};

TEST_F(UIReticleTest, TheReticleSlewsOntoATarget1000PixelsAwayIn86FramesThenFollowsIt)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(200.0f, 600.0f));
    const float dt = 1.0f / 30.0f;
    // One update without a lock target fixes the starting point, so the slew below covers exactly
    // the 1000 pixels from x 1200 to x 200.
    m_reticle->Update(dt);
    EXPECT_FLOAT_EQ(m_reticle->GetReticleX(), 1200.0f) << "centred while nothing is locked";
    m_player->SetLockTarget(HandleOf(target));
    int32_t frames = 0;
    // The cap of 200 frames ends the loop if the reticle never arrives; the count check then fails
    // instead of the test hanging.
    while (!m_reticle->IsSoftLockOnTarget() && frames < 200) {
        m_reticle->Update(dt);
        ++frames;
    }
    // 86 frames of 1/30 second are about 2.9 seconds. The count depends on both the slew speed and
    // the frame time, so changing either changes this number.
    EXPECT_EQ(frames, 86);
    EXPECT_NEAR(m_reticle->GetReticleX(), 200.0f, 0.05f);
    EXPECT_NEAR(m_reticle->GetReticleY(), 600.0f, 0.05f);
    EXPECT_EQ(m_reticle->GetLockedTarget(), HandleOf(target));

    // Once on target the reticle no longer slews: a jump of 800 pixels across and 300 up is taken
    // in a single frame.
    Move(target, AtPixel(1000.0f, 300.0f));
    m_reticle->Update(dt);
    EXPECT_NEAR(m_reticle->GetReticleX(), 1000.0f, 0.05f) << "followed at once";
    EXPECT_NEAR(m_reticle->GetReticleY(), 300.0f, 0.05f);
    const Vector sprite = m_reticle->GetPrimarySprite().GetPosition();
    // The sprite sits on whole pixels: the reticle position is truncated to an integer before 38
    // is subtracted. The expected value repeats that cast because the reticle may be at 999.97 as
    // well as at 1000, which gives 961 or 962.
    EXPECT_FLOAT_EQ(sprite.x, static_cast<float>(static_cast<int32_t>(m_reticle->GetReticleX())) - 38.0f);
    // The secondary sprite does not follow the target; it stays at the centre, at 1200 - 38 =
    // 1162.
    EXPECT_FLOAT_EQ(m_reticle->GetSecondarySprite().GetPosition().x, 1200.0f - 38.0f);

    // Losing the lock target returns the reticle to the centre within one update, without a slew
    // back.
    m_player->ClearLockTarget();
    m_reticle->Update(dt);
    EXPECT_FALSE(m_reticle->IsSoftLockOnTarget());
    EXPECT_FLOAT_EQ(m_reticle->GetReticleX(), 1200.0f) << "back at the centre";
}

TEST_F(UIReticleTest, WithoutSoftLockOrBehindTheCameraTheReticleStaysCentred)
{
    // The target is 10 pixels from the centre, near enough for a one-second update to reach it. A
    // reticle that stays put below is therefore held back by the soft lock rules, not by the
    // distance.
    FlightCharacterEntity* target = Craft("Target", AtPixel(1190.0f, 600.0f));
    m_player->SetLockTarget(HandleOf(target));
    m_reticle->EnableSoftLock(false, "Guns", "Shot");
    m_reticle->Update(1.0f);
    EXPECT_FLOAT_EQ(m_reticle->GetReticleX(), 1200.0f);
    // With the soft lock on but a type name the manager does not know, there is no aim box to test
    // against and no lock follows.
    m_reticle->EnableSoftLock(true, "Guns", "NoSuchType");
    m_reticle->Update(1.0f);
    EXPECT_FALSE(m_reticle->IsSoftLockOnTarget());
    // The same target and time step now give a lock, which shows that the two refusals above came
    // from their settings.
    m_reticle->EnableSoftLock(true, "Guns", "Shot");
    m_reticle->Update(1.0f);
    EXPECT_TRUE(m_reticle->IsSoftLockOnTarget());
    // Moving the target behind the camera drops a lock already held, and the reticle is centred
    // again in the same update.
    Move(target, Vector(0.0f, 0.0f, -150.0f, 1.0f));
    m_reticle->Update(1.0f);
    EXPECT_FALSE(m_reticle->IsSoftLockOnTarget());
    EXPECT_FLOAT_EQ(m_reticle->GetReticleX(), 1200.0f);
}

TEST_F(UIReticleTest, TheAimBoxHoldsTargetsAtEveryDepthInFrontOfTheNearPlane)
{
    // The view's near plane is 1 unit ahead of the camera and it has no far plane.
    struct Case
    {
        float depth;
        bool inside;
    };
    // The target stays on the view axis throughout, so depth alone decides whether it is inside
    // the box.
    FlightCharacterEntity* target = Craft("Target", Vector(0.0f, 0.0f, 150.0f, 1.0f));
    const ProjectileTypeDesc* shot = m_guns->GetProjectileDesc("Shot", HandleOf(m_player));
    ASSERT_NE(shot, nullptr);
    for (const Case& c : std::vector<Case>{
             {1.5f, true}, {2.5f, true}, {150.0f, true}, {3000.0f, true}, {0.5f, false}, {-150.0f, false}}) {
        Move(target, Vector(0.0f, 0.0f, c.depth, 1.0f));
        // Only the returned flag is of interest here, so null is passed for the last argument. The
        // cases bracket the near plane: 1.5 is inside and 0.5 is outside, while 3000 shows that
        // distance alone does not exclude a target.
        EXPECT_EQ(ProjectileManagerEntity::ComputeAimDirection(HandleOf(target), m_camera->GetWorldMatrix(), 1.0f,
                                                               *shot, nullptr),
                  c.inside)
            << c.depth;
    }
}

TEST_F(UIReticleTest, ALockTargetBehindTheCameraGetsTheRedArrowAndNoBracket)
{
    FlightCharacterEntity* target = Craft("Target", Vector(20.0f, 0.0f, -150.0f, 1.0f));
    StartScenario(1);
    // Each registry entry holds the craft, its team and its marker kind. Team 2 is hostile to the
    // player's team 1, and kind 0 would mean no marker at all.
    m_scenario.m_registry = {{HandleOf(target), 2, 2}};
    m_player->SetLockTarget(HandleOf(target));
    const std::vector<std::string> lines = Draw();
    EXPECT_FALSE(Has(lines, "line"));
    // The arrow is found through its colour, and the triangle must be the very next record, which
    // ties this red to this shape. Both iterators are checked against the end before the following
    // record is read.
    const auto arrow = std::find(lines.begin(), lines.end(), "color 255 0 0 32");
    ASSERT_NE(arrow, lines.end());
    ASSERT_NE(arrow + 1, lines.end());
    EXPECT_EQ((arrow + 1)->compare(0, 8, "triangle"), 0);
}

TEST_F(UIReticleTest, ALockTargetInViewGetsARedBracketAndNoArrow)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(600.0f, 600.0f));
    StartScenario(1);
    m_scenario.m_registry = {{HandleOf(target), 2, 1}};
    m_player->SetLockTarget(HandleOf(target));
    const std::vector<std::string> lines = Draw();
    // Stops the test before index 0 is read from an empty record.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "color 255 0 0 255");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("line", 0) == 0; }),
              6)
        << "the six-line bracket of marker kind 1, no information before the lock completes";
    // The arrow is reserved for targets out of view, so a bracket and a triangle must not appear
    // for the same target.
    EXPECT_FALSE(Has(lines, "triangle"));
}

TEST_F(UIReticleTest, TheNextTargetShowsItsDistanceAndACentredHitPointBar)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(1200.0f, 600.0f));
    target->CreateNetVarFloat("MaxEnergy", 0.0f);
    // With a maximum energy of zero the bar is taken from the hit points. 50 of 100 fills half of
    // the 48-pixel line, which is 24 pixels.
    target->CreateNetVarFloat("MaxHitPoints", 100.0f);
    target->CreateNetVarFloat("HitPoints", 50.0f);
    StartScenario(1);
    m_scenario.m_registry = {{HandleOf(target), 2, 2}};
    m_player->SetNextLockTarget(HandleOf(target));
    const std::vector<std::string> lines = Draw();
    EXPECT_EQ(lines[0], "color 250 140 0 255");
    // Three bracket lines, the leader line, then the information line of 48 pixels.
    ASSERT_GE(lines.size(), 6u);
    int32_t x = 0, y = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(lines[5].c_str(), "line %d %d %d %d", &x, &y, &x1, &y1), 4) << lines[5];
    EXPECT_EQ(x1, x + 48);
    EXPECT_EQ(y1, y);
    char text[64];
    // The text is aligned to the right end of the information line: "150m" is four cells of 8
    // pixels, so it starts 32 pixels before x + 48 and 12 above the line.
    std::snprintf(text, sizeof(text), "text %d %d 150m", x + 48 - 32, y - 12);
    const auto distance = std::find(lines.begin(), lines.end(), text);
    ASSERT_NE(distance, lines.end()) << text;
    EXPECT_EQ(*(distance - 1), "font 1") << "the UI's small font of 8-pixel cells, whatever font came before";
    // The 24-pixel bar is centred under the 48-pixel line, so it starts (48 - 24) / 2 = 12 pixels
    // in.
    std::snprintf(text, sizeof(text), "fill %d %d 24 5", x + 12, y + 2);
    const auto bar = std::find(lines.begin(), lines.end(), text);
    ASSERT_NE(bar, lines.end()) << text;
    EXPECT_EQ(*(bar - 1), "color 0 192 0 255");
}

// The readouts the HUD hangs under the reticle's frame (the lock's text and bar) are kept clear:
// where the next target's information would cover one, it goes above the bracket instead,
// unless that covers one too. Readouts elsewhere, or hidden, change nothing.
TEST_F(UIReticleTest, TheNextTargetsInformationKeepsClearOfTheReadoutsUnderTheReticle)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(1200.0f, 600.0f));
    target->CreateNetVarFloat("MaxHitPoints", 100.0f);
    target->CreateNetVarFloat("HitPoints", 50.0f);
    StartScenario(1);
    m_scenario.m_registry = {{HandleOf(target), 2, 2}};
    m_player->SetNextLockTarget(HandleOf(target));
    // Shown, as the HUD shows it (its readouts with it).
    m_reticle->SetVisible(true);
    UIManager& ui = UIManager::Instance();
    // Character sizes are looked up for the current back buffer height, so the rectangle computed
    // below matches the text as drawn.
    const int32_t advance = FontTable::CharacterWidthAt(FontTable::SmallFont, GraphicsDevice::GetBackBufferHeight());
    const int32_t height = FontTable::HeightAt(FontTable::SmallFont, GraphicsDevice::GetBackBufferHeight());
    // The distance's text: its top left corner and its bottom right one.
    auto distance = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            int32_t x = 0, y = 0;
            // The scan reads at most 15 characters, leaving room for the terminator. It stops at a
            // space, which is enough for a distance such as "150m".
            char text[16] = {};
            if (std::sscanf(line.c_str(), "text %d %d %15s", &x, &y, text) == 3)
                return std::array<int32_t, 4>{x, y, x + advance * static_cast<int32_t>(std::strlen(text)), y + height};
        }
        // Without a text record the rectangle is all zeros, so the baseline check against row 600
        // fails.
        return std::array<int32_t, 4>{};
    };
    // This first draw has no readouts in the way and gives the normal place, against which each
    // case is compared. Row 600 is the centre of the bracket.
    const std::array<int32_t, 4> below = distance(Draw());
    ASSERT_GT(below[1], 600) << "below the bracket without readouts";

    struct Case
    {
        const char* name;
        // A centred text at the distance's place (under the reticle's frame, or the screen's);
        // a frame over the bracket and what lies above it.
        bool text;
        bool underReticle;
        bool hidden;
        bool frameAbove;
        bool expectAbove;
    };
    // The information moves up only if a visible readout under the reticle's frame covers its
    // usual place and the place above is free. When both are covered it stays below, and a bar
    // above alone is no reason to move.
    const Case cases[] = {
        {"the lock's text over the distance", true, true, false, false, true},
        {"a text of the screen's, not the reticle's", true, false, false, false, false},
        {"a hidden readout", true, true, true, false, false},
        {"readouts over both places", true, true, false, true, false},
        {"a bar over the bracket's top alone", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent decides whether the readout counts: the same text at the same place is
        // ignored when it hangs under the screen's frame.
        UIFrame* parent = c.underReticle ? m_reticle->GetFrame() : ui.GetScreenFrame();
        std::array<float, 4> readout{};
        if (c.text) {
            UITextItem* text = ui.CreateTextItem(900, parent);
            ASSERT_NE(text, nullptr);
            text->SetupUITextItem("Lock 25%");
            text->SetAlignment(HAlignCentre, VAlignTop);
            // Centre alignment makes x the middle of the text, so the midpoint of the distance's
            // left and right edges puts the readout right over it.
            text->SetPosition(static_cast<float>(below[0] + below[2]) / 2.0f, static_cast<float>(below[1]), 0.0f);
            text->SetVisible(!c.hidden);
            // The world position is used because the distance rectangle is in screen coordinates,
            // while the text's own position is relative to its parent. Half the width goes to each
            // side and the height runs down from the top.
            const Vector at = text->GetWorldPosition();
            readout = {at.x - text->GetTextWidth() / 2.0f, at.y, at.x + text->GetTextWidth() / 2.0f,
                       at.y + text->GetTextHeight()};
        }
        if (c.frameAbove) {
            UIFrame* frame = ui.CreateFrame(901, m_reticle->GetFrame());
            ASSERT_NE(frame, nullptr);
            frame->SetLocalPosition(1100.0f, 500.0f, 0.0f);
            // At 90 high the frame ends at 590 in its parent's coordinates, above the bracket's
            // centre, and leaves the place below free. At 200 high it reaches from 500 to 700.
            frame->SetSize(200.0f, c.text ? 200.0f : 90.0f);
        }
        const std::array<int32_t, 4> drawn = distance(Draw());
        EXPECT_EQ(drawn[1] < 600, c.expectAbove) << drawn[0] << " " << drawn[1];
        if (c.expectAbove) {
            // Two rectangles are apart when one ends before the other begins on either axis;
            // touching edges count as apart.
            const bool apart =
                drawn[2] <= readout[0] || drawn[0] >= readout[2] || drawn[3] <= readout[1] || drawn[1] >= readout[3];
            EXPECT_TRUE(apart);
        } else {
            // The whole rectangle is compared, so a readout that should not matter may not shift
            // the text by even one pixel.
            EXPECT_EQ(drawn, below);
        }
        // The same ids are used again in the next round, so both are released here, whichever of
        // them this case created.
        ui.ReleaseTextItem(900);
        ui.ReleaseFrame(901);
    }
}

TEST_F(UIReticleTest, EnergyAndShieldBarsShareTheLine)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(1200.0f, 600.0f));
    // The two maxima add up to 100 for the 48-pixel line. Energy of 25 gives 12 pixels, and
    // shields of 50 give 24, split into 12 on either side.
    target->CreateNetVarFloat("MaxEnergy", 50.0f);
    target->CreateNetVarFloat("MaxShield", 50.0f);
    target->CreateNetVarFloat("CurrentEnergy", 25.0f);
    target->CreateNetVarFloat("CurrentShield", 50.0f);
    StartScenario(1);
    m_scenario.m_registry = {{HandleOf(target), 2, 2}};
    m_player->SetNextLockTarget(HandleOf(target));
    const std::vector<std::string> lines = Draw();
    int32_t x = 0, y = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(lines[5].c_str(), "line %d %d %d %d", &x, &y, &x1, &y1), 4);
    // Energy 12 wide centred, shields of 12 on both sides of it.
    auto at = [&](int32_t dx, int32_t width) {
        char text[64];
        std::snprintf(text, sizeof(text), "fill %d %d %d 5", x + dx, y + 2, width);
        return std::string(text);
    };
    // Energy is centred at (48 - 12) / 2 = 18; the shield halves adjoin it at 18 - 12 = 6 and 18 +
    // 12 = 30. The order matters too: both halves follow a single blue colour record.
    const std::vector<std::string> expected = {"color 0 192 0 255", at(18, 12), "color 0 0 255 255", at(6, 12),
                                               at(30, 12)};
    const auto first = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, std::min(first + 5, lines.end())), expected);
}

TEST_F(UIReticleTest, EntitiesOfTheOwnTeamOrWithoutLifeGetNoBracket)
{
    FlightCharacterEntity* friendCraft = Craft("Friend", AtPixel(1000.0f, 600.0f));
    FlightCharacterEntity* dead = Craft("Dead", AtPixel(1300.0f, 600.0f), Player::KindAI, 0);
    FlightCharacterEntity* unmarked = Craft("Unmarked", AtPixel(1400.0f, 600.0f));
    StartScenario(1);
    // Each entry is left out for its own reason: the friend shares the player's team 1, the second
    // craft has no life, the third has marker kind 0, and the last is the player. Being the next
    // lock target does not earn the friend a bracket.
    m_scenario.m_registry = {
        {HandleOf(friendCraft), 1, 2}, {HandleOf(dead), 2, 2}, {HandleOf(unmarked), 2, 0}, {HandleOf(m_player), 1, 2}};
    m_player->SetNextLockTarget(HandleOf(friendCraft));
    const std::vector<std::string> lines = Draw();
    EXPECT_FALSE(Has(lines, "line")) << ::testing::PrintToString(lines);
}

TEST_F(UIReticleTest, OtherCraftInRangeGetAPlainBracketWithoutInformation)
{
    // This craft is registered but is neither the lock target nor the next one, so it gets the
    // three-line bracket of kind 2 and no distance text.
    FlightCharacterEntity* far = Craft("Far", AtPixel(800.0f, 600.0f));
    StartScenario(1);
    m_scenario.m_registry = {{HandleOf(far), 2, 2}};
    const std::vector<std::string> lines = Draw();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "color 191 181 65 255") << "nothing in the way, nearer than 1500";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("line", 0) == 0; }),
              3);
    EXPECT_FALSE(Has(lines, "text"));
}

// A craft at an edge of the view, or just past it, keeps its whole bracket on the screen.
TEST_F(UIReticleTest, ABracketAtTheScreensEdgeIsKeptWhollyInsideIt)
{
    // The places lie on, or up to 20 pixels beyond, the top, left, right and bottom edges, so an
    // unclamped bracket would leave the screen.
    const struct
    {
        float x;
        float y;
    } places[] = {
        {800.0f, 3.0f}, {800.0f, -20.0f}, {2.0f, 600.0f}, {ScreenWidth + 10.0f, 600.0f}, {800.0f, ScreenHeight - 1.0f}};
    int32_t index = 0;
    for (const auto& place : places) {
        FlightCharacterEntity* craft = Craft("Edge" + std::to_string(index++), AtPixel(place.x, place.y));
        StartScenario(1);
        // The registry is replaced in each round, so crafts from earlier rounds draw no bracket
        // and the count of three belongs to the newest one.
        m_scenario.m_registry = {{HandleOf(craft), 2, 2}};
        const std::vector<std::string> lines = Draw();
        int32_t drawn = 0;
        for (const std::string& line : lines) {
            int32_t x = 0, y = 0, x1 = 0, y1 = 0;
            // Records that are not lines fail to yield four numbers and are skipped.
            if (std::sscanf(line.c_str(), "line %d %d %d %d", &x, &y, &x1, &y1) != 4)
                continue;
            ++drawn;
            for (int32_t px : {x, x1})
                EXPECT_TRUE(px >= 0 && px <= ScreenWidth) << place.x << ", " << place.y << ": " << line;
            for (int32_t py : {y, y1})
                EXPECT_TRUE(py >= 0 && py <= ScreenHeight) << place.x << ", " << place.y << ": " << line;
        }
        // Without this count the bounds checks would also pass if no bracket were drawn.
        EXPECT_EQ(drawn, 3) << place.x << ", " << place.y;
    }
}

TEST_F(UIReticleTest, ObjectivesOffScreenGetArrowsInTheirKindsColour)
{
    ModelEntity* cyan = AddMarker("Cyan", Vector(0.0f, 0.0f, -150.0f, 1.0f));
    // At depth 150 the view reaches 300 units to each side, so x = 5000 is far off to the right
    // although the marker is in front of the camera.
    ModelEntity* white = AddMarker("White", Vector(5000.0f, 0.0f, 150.0f, 1.0f));
    ModelEntity* onScreen = AddMarker("OnScreen", Vector(0.0f, 0.0f, 150.0f, 1.0f));
    StartScenario(1);
    // Kind 8 draws cyan and kind 9 white. The on-screen marker gets no arrow, and neither does the
    // second entry for the cyan marker, whose kind is 3; two triangles remain from four entries.
    m_scenario.m_tracked = {{HandleOf(cyan), 8}, {HandleOf(white), 9}, {HandleOf(onScreen), 9}, {HandleOf(cyan), 3}};
    const std::vector<std::string> lines = Draw();
    // Keeps the colour records in drawing order, so the comparison also checks that arrows follow
    // the order of the tracked list.
    const std::vector<std::string> colors = [&] {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("color", 0) == 0)
                out.push_back(line);
        return out;
    }();
    EXPECT_EQ(colors,
              (std::vector<std::string>{"color 0 255 255 32", "color 255 255 255 32", "color 255 255 255 255"}));
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("triangle", 0) == 0; }), 2);
}

TEST_F(UIReticleTest, NothingIsDrawnWithoutTheLocalPlayerAndNoMarkersWithoutAScenario)
{
    FlightCharacterEntity* target = Craft("Target", AtPixel(1200.0f, 600.0f));
    m_scenario.m_registry = {{HandleOf(target), 2, 2}};
    m_player->SetNextLockTarget(HandleOf(target));
    // The target is registered and set as next target, so the absent scenario is what suppresses
    // its bracket.
    EXPECT_FALSE(Has(Draw(), "line")) << "no scenario manager";
    // With a scenario running but no local player, the draw must leave no records at all, not
    // merely no brackets.
    m_scenario.m_local = nullptr;
    StartScenario(1);
    EXPECT_TRUE(Draw().empty());
}

} // namespace
