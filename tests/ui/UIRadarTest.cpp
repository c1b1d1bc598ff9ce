/*
 * Checks where the radar puts its blips and what it draws for them. The placement cases call the
 * static Place with a layout made by hand, so they need neither a scene nor a radar. The slot case
 * fills and frees the blips of a radar of its own. The fixture cases use the manager's radar with
 * a camera, a player and craft, and compare the recorded colour and fill lines, so they depend on
 * the order of drawing as well as on the position.
 */
#include "HudTestSupport.h"

#include "engine/scene/View.h"
#include "ui/UIRadar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// A 100 x 100 radar at the origin: inner rectangle 80 x 80, view rectangle 40 x 40, seen from a
// camera at the origin looking along +z with a field of view of pi / 2 and aspect 1.
UIRadarParameters Layout(const View& view, float inner = 80.0f)
{
    UIRadarParameters p;
    // Only the address is kept, so the caller's view has to outlive the parameters.
    p.m_view = &view;
    p.m_width = p.m_height = 100.0f;
    p.m_innerWidth = p.m_innerHeight = inner;
    p.m_viewWidth = p.m_viewHeight = 40.0f;
    // Half of the field of view of pi / 2 is pi / 4, the 0.7853982 here, with a sine of about
    // 0.707.
    p.m_sinHalfHorizontalFov = p.m_sinHalfVerticalFov = std::sin(0.7853982f);
    return p;
}

TEST(UIRadarPlacement, DirectionsMapIntoTheViewInnerAndOuterRectangles)
{
    const View view;
    struct Case
    {
        const char* name;
        Vector location;
        float inner;
        int32_t x0, x1, y0, y1; // the blip's centre lies within [x0, x1] x [y0, y1]
    };
    // The centre is at 50. The view rectangle spans 30 to 70 and the inner one 10 to 90, with the
    // outer band from there to the edges at 0 and 100. A point ahead and inside the cone stays
    // within 70, one ahead but outside it falls between 71 and 90, and one behind goes to the
    // outer band. With an inner size of 100 that band has no width, so a point behind lands right
    // on the edge.
    const std::vector<Case> cases = {
        {"ahead", Vector(0.0f, 0.0f, 10.0f, 1.0f), 80.0f, 50, 50, 50, 50},
        {"straight behind", Vector(0.0f, 0.0f, -10.0f, 1.0f), 80.0f, 50, 50, 0, 0},
        {"behind and right", Vector(10.0f, 0.0f, -1.0f, 1.0f), 80.0f, 90, 100, 50, 50},
        {"behind and below", Vector(0.0f, -10.0f, -1.0f, 1.0f), 80.0f, 50, 50, 90, 100},
        {"ahead, right inside the cone", Vector(5.0f, 0.0f, 10.0f, 1.0f), 80.0f, 51, 69, 50, 50},
        {"ahead, far right outside the cone", Vector(10.0f, 0.0f, 1.0f, 1.0f), 80.0f, 71, 90, 50, 50},
        {"behind without an outer band", Vector(0.0f, 0.0f, -10.0f, 1.0f), 100.0f, 50, 50, 0, 0},
        {"behind and right without an outer band", Vector(10.0f, 0.0f, -1.0f, 1.0f), 100.0f, 100, 100, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x = -1;
        int32_t y = -1;
        ASSERT_TRUE(UIRadarComponent::Place(Layout(view, c.inner), c.location, x, y));
        // Place gives the top left corner of a blip 4 pixels wide and high; adding 2 gives the
        // centre that the case bounds.
        EXPECT_GE(x + 2, c.x0);
        EXPECT_LE(x + 2, c.x1);
        EXPECT_GE(y + 2, c.y0);
        EXPECT_LE(y + 2, c.y1);
    }
}

TEST(UIRadarPlacement, AZeroLayoutSizePlacesNothing)
{
    const View view;
    // Each pass zeroes one size of a different rectangle: the outer width, the inner height, then
    // the view width. One zero is enough to refuse the placement.
    for (int32_t which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        UIRadarParameters p = Layout(view);
        (which == 0 ? p.m_width : which == 1 ? p.m_innerHeight : p.m_viewWidth) = 0.0f;
        int32_t x = 0;
        int32_t y = 0;
        EXPECT_FALSE(UIRadarComponent::Place(p, Vector(0.0f, 0.0f, -10.0f, 1.0f), x, y));
    }
    UIRadarParameters none = Layout(view);
    // The sizes are all valid here, so the refusal comes from the missing view alone.
    none.m_view = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_FALSE(UIRadarComponent::Place(none, Vector(0.0f, 0.0f, 10.0f, 1.0f), x, y));
}

TEST(UIRadarBlips, SlotsAreFreeAtMinusOneAndRefusedWhenAllAreUsed)
{
    UIRadar radar;
    for (int32_t i = 0; i < UIRadar::EntityBlipCount; ++i)
        ASSERT_NE(radar.TrackEntity(200 + i), nullptr);
    EXPECT_EQ(radar.TrackEntity(300), nullptr);
    UIVectorRadarComponent* first = radar.CreateVectorComponent(7);
    ASSERT_NE(radar.CreateVectorComponent(8), nullptr);
    // There are two vector slots, and ids 7 and 8 hold them.
    EXPECT_EQ(radar.CreateVectorComponent(9), nullptr);
    EXPECT_EQ(first->GetFrame()->GetParent(), radar.GetFrame());
    radar.ReleaseVectorComponent(7);
    EXPECT_EQ(first->GetId(), -1);
    // Release also takes the blip out of the radar's frame; the next create with id 10 gets the
    // same object again.
    EXPECT_EQ(first->GetFrame()->GetParent(), nullptr);
    EXPECT_EQ(radar.CreateVectorComponent(10), first);
    // Clear frees both kinds of blip. The entity slots were all taken above, so the last line can
    // only succeed if they were emptied.
    radar.Clear();
    EXPECT_FALSE(first->IsInUse());
    EXPECT_EQ(radar.GetId(), -1);
    EXPECT_NE(radar.TrackEntity(1), nullptr);
}

// Radar drawing from "MainCamera", a 100 x 100 radar at (10, 20).
class UIRadarTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        m_view.SetAspectRatio(1.0f);
        m_radar = UIManager::Instance().GetRadar();
        // No texture goes by this name, so the background adds no lines and the record holds only
        // blips. The sizes are the 100, 80 and 40 of Layout above.
        m_radar->SetupBGSprite(10.0f, 20.0f, 0.0f, "NoTexture", 255, 255, 255, 255, 100.0f, 100.0f, 80.0f, 80.0f, 40.0f,
                               40.0f);
    }

    // Returns the lines of a single frame. The update has to come before the draw, as it brings
    // the blips to where their entities are now.
    std::vector<std::string> Draw()
    {
        RenderCommands::ResetForTests();
        m_radar->Update(0.1f);
        m_radar->Draw();
        return OverlayRecord();
    }

    UIRadar* m_radar = nullptr;
};

TEST_F(UIRadarTest, EntityBlipsAreColouredByKindAndTheLockTargetTurnsRed)
{
    FlightCharacterEntity* player = Player1();
    // Straight ahead means the radar's centre, so the blip's corner is at 10 + 50 - 2 = 58 and 20
    // + 50 - 2 = 68.
    FlightCharacterEntity* enemy = Craft("Enemy", Vector(0.0f, 0.0f, 50.0f, 1.0f));
    m_radar->TrackEntity(101)->SetEntity(HandleOf(enemy), 3);
    const std::vector<std::string> ahead = {"color 255 255 0 255", "fill 58 68 4 4"};
    EXPECT_EQ(Draw(), ahead) << "the centre of the radar at (10, 20)";
    // The lock's red replaces the yellow of kind 3; the place stays the same.
    player->SetLockTarget(HandleOf(enemy));
    EXPECT_EQ(Draw(), (std::vector<std::string>{"color 255 0 0 255", "fill 58 68 4 4"}));

    struct Case
    {
        int32_t kind;
        std::string color;
    };
    // While the lock is on, its red would hide the colours of the kinds tested next.
    player->ClearLockTarget();
    // Kinds 1 and 2 share a colour, and so do 7 and 8. Kind 3 was checked above, and 5 and 6
    // follow in the next case.
    for (const Case& c : std::vector<Case>{{1, "color 255 0 255 255"},
                                           {2, "color 255 0 255 255"},
                                           {4, "color 255 125 0 255"},
                                           {7, "color 0 255 255 255"},
                                           {8, "color 0 255 255 255"},
                                           {9, "color 255 255 255 255"}}) {
        SCOPED_TRACE(c.kind);
        m_radar->GetEntityBlip(0).SetBlipKind(c.kind);
        EXPECT_EQ(Draw(), (std::vector<std::string>{c.color, "fill 58 68 4 4"}));
    }
    m_radar->GetEntityBlip(0).SetBlipKind(0);
    EXPECT_TRUE(Draw().empty()) << "kind 0 draws nothing";
}

TEST_F(UIRadarTest, ABlipWhoseNetVariableZeroIsZeroShowsOnlyForKindsFiveSixAndNine)
{
    Player1();
    FlightCharacterEntity* dead = Craft("Dead", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindAI, 0);
    m_radar->TrackEntity(101)->SetEntity(HandleOf(dead), 3);
    // Retags the same blip in each pass, so the kind alone decides whether it shows.
    for (int32_t kind : {1, 2, 3, 4, 7, 8}) {
        SCOPED_TRACE(kind);
        m_radar->GetEntityBlip(0).SetBlipKind(kind);
        EXPECT_TRUE(Draw().empty());
    }
    for (int32_t kind : {5, 6, 9}) {
        SCOPED_TRACE(kind);
        m_radar->GetEntityBlip(0).SetBlipKind(kind);
        EXPECT_EQ(Draw(), (std::vector<std::string>{"color 255 255 255 255", "fill 58 68 4 4"}));
    }
}

TEST_F(UIRadarTest, BlipsFollowTheirEntityAndKeepTheLastPlaceOnceItIsGone)
{
    Player1();
    FlightCharacterEntity* enemy = Craft("Enemy", Vector(0.0f, 0.0f, 50.0f, 1.0f));
    m_radar->TrackEntity(101)->SetEntity(HandleOf(enemy), 3);
    // Called for its update, which stores the enemy's location in the blip while the enemy still
    // exists.
    Draw();
    const Vector last = m_radar->GetEntityBlip(0).GetLocation();
    EXPECT_FLOAT_EQ(last.z, 50.0f);
    RemoveEntity(enemy);
    // The entity is gone, but the blip still draws in its kind's colour at the stored location.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"color 255 255 0 255", "fill 58 68 4 4"}));
    EXPECT_FLOAT_EQ(m_radar->GetEntityBlip(0).GetLocation().z, 50.0f);
    // A null handle must not match a blip that has lost its entity, so the slot stays in use.
    m_radar->StopTrackingEntity(nullptr);
    EXPECT_TRUE(m_radar->GetEntityBlip(0).IsInUse());
}

TEST_F(UIRadarTest, VectorBlipsDrawInTheCurrentColourAndNothingDrawsWithoutTheCamera)
{
    UIVectorRadarComponent* blip = m_radar->CreateVectorComponent(1);
    blip->TrackLocation(0.0f, 0.0f, -10.0f);
    // The corner is at 10 + 50 - 2 = 58 and 20 + 0 - 2 = 18. There is no colour line, because a
    // vector blip sets no colour of its own.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"fill 58 18 4 4"})) << "straight behind: the top edge's middle";
    SceneManager::Instance().RemoveEntity(HandleOf(m_camera.get()));
    EXPECT_TRUE(Draw().empty());
    // Puts the camera back into the scene as the fixture had it, ahead of teardown.
    SceneManager::Instance().AddEntity(HandleOf(m_camera.get()));
}

TEST_F(UIRadarTest, TheShortBackgroundFormsLeaveTheLayoutEmptyAndSkipBlips)
{
    // This form gives only the outer size. It also has to clear the inner and view sizes that
    // SetUp had set to 80 and 40, and with those at zero no blip can be placed.
    m_radar->SetupBGSprite(10.0f, 20.0f, 0.0f, "NoTexture", 255, 255, 255, 255, 100.0f, 100.0f);
    m_radar->CreateVectorComponent(1)->TrackLocation(0.0f, 0.0f, -10.0f);
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(m_radar->GetParameters().m_x, 10);
    EXPECT_EQ(m_radar->GetParameters().m_y, 20);
}

// A script can place the background at NaN or past int, and size it so: the layout's corner is
// the position's whole part (NaN 0, past either end that end) and a blip's corner stays within
// int.
TEST_F(UIRadarTest, ABackgroundAtNaNOrPastIntPlacesBlipsWithinInt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two to the power of 31, one more than the largest int and exact as a float. Its negative is
    // exactly the smallest int.
    const float big = 2147483648.0f;
    const struct
    {
        float x, y, width;
        int32_t cornerX, cornerY;
        // The blip's x is the corner plus half the width minus 2, and its y is the corner minus 2.
        // For 10.7 and -20.7 the corners are 10 and -20, which gives 58 and -22. At the upper end
        // x is held at 2147483647 and y is 2 below that; at the lower end x is the smallest int
        // plus 48 and y is held at the smallest. A NaN width counts as 0 and gives -2, and 1e30 is
        // held at the largest int before the 2 comes off.
        const char* fill; // the blip straight behind: the top edge's middle
    } cases[] = {
        {10.7f, -20.7f, 100.0f, 10, -20, "fill 58 -22 4 4"},
        {nan, nan, 100.0f, 0, 0, "fill 48 -2 4 4"},
        {big, big, 100.0f, INT32_MAX, INT32_MAX, "fill 2147483647 2147483645 4 4"},
        {-big, -big, 100.0f, INT32_MIN, INT32_MIN, "fill -2147483600 -2147483648 4 4"},
        {0.0f, 0.0f, nan, 0, 0, "fill -2 -2 4 4"},
        {0.0f, 0.0f, 1e30f, 0, 0, "fill 2147483645 -2 4 4"},
    };
    // Created once for all cases: setting up the background again must leave the tracked blips
    // alone.
    m_radar->CreateVectorComponent(1)->TrackLocation(0.0f, 0.0f, -10.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        m_radar->SetupBGSprite(c.x, c.y, 0.0f, "NoTexture", 255, 255, 255, 255, c.width, 100.0f, 80.0f, 80.0f, 40.0f,
                               40.0f);
        EXPECT_EQ(m_radar->GetParameters().m_x, c.cornerX);
        EXPECT_EQ(m_radar->GetParameters().m_y, c.cornerY);
        EXPECT_EQ(Draw(), (std::vector<std::string>{c.fill}));
    }
}

} // namespace
