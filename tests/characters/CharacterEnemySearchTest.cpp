/*
 * Tests how a character surveys the enemies around it and how targets, sight lines and distances
 * are worked out. The physics service is a world of spheres, one for each character or wall, so
 * hit distances can be reckoned by hand. A test adds players, sets the search parameters, runs
 * UpdateEnemySearch and then reads the entries; moving a character afterwards leaves the entries
 * as they were until the next survey. Place moves a character and its sphere together, and tests
 * that shift only a sphere do so to change what a ray meets.
 */
#include "CharacterTestSupport.h"

#include "core/DynamicEntityID.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "engine/services/EngineContext.h"
#include "engine/services/PhysicsServices.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"
#include "render/ModelRenderInstance.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// A world of spheres: a ray hits a sphere where it enters it, or where it leaves it when it
// starts inside. Each sphere is its own collidable and carries its entity's handle.
class SphereWorld : public PhysicsWorldManagerService {
public:
    struct Sphere
    {
        Vector centre;
        float radius;
        EntityHandle* entity;
    };

    void Initialize() override { }
    void Shutdown() override { }
    void SetUserRaycastLayers(const char* names) override { m_layerNames = names != nullptr ? names : ""; }

    void CastRayAll(const Vector& from, const Vector& to, int16_t layer, RayHitListCollector& out) override
    {
        (void)layer;
        ++m_casts;
        // Solves |f + t d|^2 = r^2 for t, with the common factor 2 cancelled. From z 0 to z 10
        // with a sphere of radius 0.5 at z 5: b = -50, c = 24.75, disc = 2500 - 2475 = 25, so
        // enter is 0.45 and leave 0.55.
        const Vector d = Vector::Subtract(to, from);
        const float length2 = Dot(d, d);
        // Kept even when nothing is hit; the tests read from it how far a survey looked.
        m_lastLength = std::sqrt(length2);
        for (const Sphere& sphere : m_spheres) {
            const Vector f = Vector::Subtract(from, sphere.centre);
            const float b = Dot(f, d);
            const float c = Dot(f, f) - sphere.radius * sphere.radius;
            const float disc = b * b - length2 * c;
            // A negative disc means that the line passes the sphere by; a ray of no length would
            // divide by zero in the next step.
            if (disc < 0.0f || length2 == 0.0f)
                continue;
            const float enter = (-b - std::sqrt(disc)) / length2;
            const float leave = (-b + std::sqrt(disc)) / length2;
            // A ray from a character's centre starts inside its own sphere, where enter is
            // negative: it then hits at 0.5, on the way out, and that is where surface distances
            // begin.
            const float t = enter >= 0.0f ? enter : leave;
            if (t < 0.0f || t > 1.0f)
                continue;
            PhysicsRayHit hit;
            hit.m_fraction = t;
            hit.m_collidable = &sphere;
            // Hits come in the order of m_spheres, not by distance, so the code under test cannot
            // lean on the order.
            out.AddHit(hit);
        }
    }

    void* GetCollidableOwner(const void* collidable) const override { return const_cast<void*>(collidable); }
    bool GetOwnerEntityHandle(const void* object, EntityHandle*& out) const override
    {
        out = static_cast<const Sphere*>(object)->entity;
        return true;
    }

    // Null when no sphere carries the handle. The pointer stays good while more spheres are added,
    // since growing a deque at its end does not move its elements.
    Sphere* Find(EntityHandle* entity)
    {
        for (Sphere& sphere : m_spheres)
            if (sphere.entity == entity)
                return &sphere;
        return nullptr;
    }

    static float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    std::deque<Sphere> m_spheres;
    std::string m_layerNames;
    int32_t m_casts = 0;
    float m_lastLength = 0.0f;
};

constexpr float ProxyRadius = 0.5f;

// Identity rotation, so whatever is placed with it looks along +z.
Matrix At(const Vector& position)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(position);
    return m;
}

// The point at the distance from the apex 1 behind the origin (search offset 0, look +z),
// at the cosine from the look direction, on the left (x < 0) or right.
Vector FromApex(float cosine, float distance, bool left)
{
    // For 0.95 at distance 6 on the left: the sine is 0.312, so x is -1.87 and z is 5.7 - 1 = 4.7.
    const float sine = std::sqrt(1.0f - cosine * cosine);
    return Vector(left ? -sine * distance : sine * distance, 0.0f, cosine * distance - 1.0f, 1.0f);
}

class CharacterEnemySearchTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        m_worldSlot.Install(&ServiceTable::m_physicsService, &m_world);
    }

    void TearDown() override
    {
        // Characters go while the walls and the sphere world are still in place; the wall handles
        // are then cleared before their entities are freed.
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        for (auto& wall : m_walls)
            EntityHandle::ClearHandle(wall->GetEntityID());
        m_walls.clear();
        m_worldSlot.Restore();
        CharacterTest::TearDown();
    }

    // A character with a proxy sphere, played by a player of the kind (its current and base
    // kind); an activation distance above 0 leaves an AI dormant.
    CharacterEntity* AddPlayer(const char* name, int32_t kind, const Vector& position, float activationDistance = 0.0f)
    {
        // Room for the 36 characters of an id and its terminator. The counter is printed in
        // decimal, so 0xe00 + 1 becomes 000000003585.
        char id[40];
        std::snprintf(id, sizeof(id), "00000022-0000-0000-0000-%012d", ++m_nextId);
        CharacterEntity* character =
            AddCharacter(name, id, position, [activationDistance](DocumentWriter& doc, const Parts& parts) {
                if (activationDistance > 0.0f)
                    doc.AddSingle(parts[0], "ActivationDistance", activationDistance);
            });
        if (character == nullptr)
            return nullptr;
        character->GetPlayer()->SetKind(kind);
        m_world.m_spheres.push_back({position, ProxyRadius, HandleOf(character)});
        return character;
    }

    // A wall (an entity that is no character) of the radius at the position.
    EntityHandle* AddWall(const Vector& position, float radius)
    {
        CollisionEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "Wall%d", static_cast<int>(m_walls.size()));
        auto wall = std::make_unique<CollisionEntity>();
        wall->Initialize(data);
        EntityHandle::Register(wall.get(), data.m_id);
        m_walls.push_back(std::move(wall));
        EntityHandle* handle = HandleOf(m_walls.back().get());
        // The wall gets no position of its own: only this sphere places it, and tests move it by
        // changing the sphere's centre.
        m_world.m_spheres.push_back({position, radius, handle});
        return handle;
    }

    // Moves the character and its proxy.
    void Place(CharacterEntity* character, const Vector& position)
    {
        // Both have to move: the cone and the ring use the character's position, while the rays
        // meet the sphere.
        character->Reset(At(position), false);
        if (SphereWorld::Sphere* sphere = m_world.Find(HandleOf(character)))
            sphere->centre = position;
    }

    // The main viewport's camera at the position, looking along +z.
    View& MainView(const Vector& position, float fieldOfView = 1.5707964f)
    {
        Viewport* viewport = SceneManager::Instance().FindViewport("MainViewport");
        // Created here when needed, so a test can first run without a main viewport.
        if (viewport == nullptr)
            viewport = SceneManager::Instance().CreateViewport("MainViewport");
        View& view = viewport->GetView();
        view.SetCameraMatrix(At(position));
        view.SetFieldOfView(fieldOfView);
        // No back buffer sizes the viewport here.
        view.SetAspectRatio(1.0f);
        return view;
    }

    static int32_t CountEnemies(CharacterEntity* searcher)
    {
        int32_t count = 0;
        // Walks the enumeration to its end, so a walk in progress is lost.
        searcher->ResetEnumerationAllEnemies();
        while (searcher->GetNextEnemy() != nullptr)
            ++count;
        return count;
    }

    SphereWorld m_world;
    ServiceSlots m_worldSlot;
    std::vector<std::unique_ptr<CollisionEntity>> m_walls;
    int m_nextId = 0xe00;
};

TEST_F(CharacterEnemySearchTest, ValidityByPlayerKindsAndFilters)
{
    CharacterEntity* searcher = AddPlayer("Searcher", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* candidate = AddPlayer("Candidate", Player::KindAI, Vector(0.0f, 0.0f, 5.0f, 1.0f));
    CharacterEntity* sleeper = AddPlayer("Sleeper", Player::KindAI, Vector(0.0f, 0.0f, 6.0f, 1.0f), 100.0f);
    ASSERT_TRUE(searcher != nullptr && candidate != nullptr && sleeper != nullptr);
    // Makes sure that the sleeper is dormant, as otherwise the check on it below would prove
    // nothing about dormancy.
    ASSERT_FALSE(sleeper->IsAIActive());

    struct Case
    {
        const char* name;
        int32_t kind;
        int32_t searcherKind;
        bool humans;
        bool ai;
        bool expected;
    };
    // Humans and AIs pass by their flag alone. For a scripted candidate both flags are ignored and
    // the searcher's kind decides: against a local human it passes with both off, against the AI
    // it fails with both on.
    const Case cases[] = {
        {"local human, humans allowed", Player::KindLocalHuman, Player::KindAI, true, false, true},
        {"local human, humans not allowed", Player::KindLocalHuman, Player::KindAI, false, true, false},
        {"AI, AI allowed", Player::KindAI, Player::KindAI, false, true, true},
        {"AI, AI not allowed", Player::KindAI, Player::KindAI, true, false, false},
        {"network human is never an enemy", Player::KindNetworkHuman, Player::KindLocalHuman, true, true, false},
        {"ghost is never an enemy", Player::KindGhost, Player::KindLocalHuman, true, true, false},
        {"scripted against a local human", Player::KindScripted, Player::KindLocalHuman, false, false, true},
        {"scripted against a scripted", Player::KindScripted, Player::KindScripted, false, false, true},
        {"scripted against the AI", Player::KindScripted, Player::KindAI, true, true, false},
    };
    for (const Case& c : cases) {
        candidate->GetPlayer()->SetKind(c.kind);
        searcher->GetPlayer()->SetKind(c.searcherKind);
        EXPECT_EQ(CharacterEntity::IsValidEnemy(HandleOf(candidate), searcher, c.humans, c.ai), c.expected) << c.name;
    }

    // A dormant AI is no enemy, whatever it plays now; a disabled or missing one neither.
    sleeper->GetPlayer()->SetCurrentKind(Player::KindLocalHuman);
    // Its current kind is now one that passes in the table and both flags are on, so the refusal
    // can only come from the dormancy.
    EXPECT_FALSE(CharacterEntity::IsValidEnemy(HandleOf(sleeper), searcher, true, true));
    candidate->GetPlayer()->SetKind(Player::KindAI);
    // An AI with AIs allowed passes in the table; being disabled is all that turns it down here.
    candidate->Enable(false);
    EXPECT_FALSE(CharacterEntity::IsValidEnemy(HandleOf(candidate), searcher, true, true));
    EXPECT_FALSE(CharacterEntity::IsValidEnemy(nullptr, searcher, true, true));
}

// A candidate has to pass several tests: a ring and a cone measured from the apex, and a ray from
// the searcher along which no wall comes first. Characters in between do not block this ray,
// unlike in the line of sight test further down.
TEST_F(CharacterEnemySearchTest, TheSurveyKeepsWhatIsInTheConeAndCanBeSeen)
{
    CharacterEntity* searcher = AddPlayer("Searcher", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindLocalHuman, Vector(0.0f, 0.0f, 5.0f, 1.0f));
    ASSERT_TRUE(searcher != nullptr && enemy != nullptr);
    // Parked behind the searcher, out of the cone, until a case needs it.
    CharacterEntity* bystander = AddPlayer("Bystander", Player::KindGhost, Vector(0.0f, 0.0f, -30.0f, 1.0f));
    EntityHandle* wall = AddWall(Vector(0.0f, 0.0f, -40.0f, 1.0f), 0.5f);
    // Puts the expected enemies in front of the camera, so the on-screen test turns none of them
    // away.
    MainView(Vector(0.0f, 0.0f, 0.0f, 1.0f));

    struct Case
    {
        const char* name;
        Vector enemy;
        float arc;
        Vector bystander;
        Vector wall;
        bool found;
        float cosine;
        float distance; // from the surface of the searcher's own proxy
    };
    const Vector away(0.0f, 0.0f, -30.0f, 1.0f);
    const Vector farAway(0.0f, 0.0f, -40.0f, 1.0f);
    // In the last case the two measures differ in origin: from the apex the enemy lies at (-3, 0,
    // 5), cosine 5 / sqrt(34) = 0.857, while from the searcher it is 5 away, or 4 less the two
    // radii.
    const Case cases[] = {
        {"straight ahead", Vector(0, 0, 5, 1), 45.0f, away, farAway, true, 1.0f, 4.0f},
        // The apex lies 1 behind with an offset of 0: 9 ahead is exactly at the outer ring.
        {"on the outer ring", Vector(0, 0, 9, 1), 45.0f, away, farAway, true, 1.0f, 8.0f},
        {"beyond the outer ring", Vector(0, 0, 9.5f, 1), 45.0f, away, farAway, false, 0, 0},
        {"behind", Vector(0, 0, -3, 1), 45.0f, away, farAway, false, 0, 0},
        {"outside the arc", Vector(5, 0, 2, 1), 45.0f, away, farAway, false, 0, 0},
        // A cosine equal to the cone's does not pass: an arc of 0 keeps nothing.
        {"dead ahead in an arc of 0", Vector(0, 0, 5, 1), 0.0f, away, farAway, false, 0, 0},
        {"behind a character", Vector(0, 0, 5, 1), 45.0f, Vector(0, 0, 2.5f, 1), farAway, true, 1.0f, 4.0f},
        {"behind a wall", Vector(0, 0, 5, 1), 45.0f, away, Vector(0, 0, 2.5f, 1), false, 0, 0},
        {"a wall beyond it", Vector(0, 0, 5, 1), 45.0f, away, Vector(0, 0, 8, 1), true, 1.0f, 4.0f},
        {"aside", Vector(-3, 0, 4, 1), 90.0f, away, farAway, true, 5.0f / std::sqrt(34.0f), 4.0f},
    };
    for (const Case& c : cases) {
        searcher->SetEnemySearchParams(10.0f, 0.0f, c.arc);
        Place(enemy, c.enemy);
        Place(bystander, c.bystander);
        m_world.Find(wall)->centre = c.wall;
        searcher->UpdateEnemySearch();
        const CharacterEntity::EnemyEntry* entry = searcher->FindEnemyEntry(HandleOf(enemy));
        ASSERT_EQ(entry != nullptr, c.found) << c.name;
        // The bystander is a ghost and so is not counted, even when it stands in the ray.
        EXPECT_EQ(CountEnemies(searcher), c.found ? 1 : 0) << c.name;
        if (!c.found)
            continue;
        EXPECT_NEAR(entry->m_cosine, c.cosine, 1e-5f) << c.name;
        EXPECT_NEAR(entry->m_distance, c.distance, 1e-4f) << c.name;
        EXPECT_EQ(m_world.m_layerNames, "CharacterProxy,EnvironmentFixed,EnvironmentMovable") << c.name;
        // The ray is as long as the search range, however near the enemy is.
        EXPECT_FLOAT_EQ(m_world.m_lastLength, 10.0f) << c.name;
    }
}

TEST_F(CharacterEnemySearchTest, RingOffsetAndOnScreenTests)
{
    CharacterEntity* searcher = AddPlayer("Searcher", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindLocalHuman, Vector(1.5f, 0.0f, 5.0f, 1.0f));
    ASSERT_TRUE(searcher != nullptr && enemy != nullptr);
    searcher->SetEnemySearchParams(10.0f, 0.0f, 90.0f);

    // Without a main viewport nothing is off screen.
    searcher->UpdateEnemySearch();
    EXPECT_NE(searcher->FindEnemyEntry(HandleOf(enemy)), nullptr);

    struct Case
    {
        const char* name;
        float offset;
        Vector enemy;
        Vector camera;
        float fieldOfView;
        bool found;
    };
    const Vector wide(0.0f, 0.0f, -3.0f, 1.0f);
    const Vector narrow(0.0f, 0.0f, -1.0f, 1.0f);
    // From the apex (0, 0, -5) the first enemy is at (3, 0, 3.8), 4.84 away and short of the ring;
    // the second at (3, 0, 4) is exactly 5 away and passes. The wide view keeps the on-screen test
    // out of these. In the narrow one 1.5 aside at depth 6 is 0.245 radians off the axis, more
    // than half of 0.2, while 0.2 aside is only 0.033.
    const Case cases[] = {
        // Offset 5: the apex 5 behind, the ring from 5 to 15 from it.
        {"inside the inner ring", 5.0f, Vector(3, 0, -1.2f, 1), wide, 2.5f, false},
        {"on the inner ring", 5.0f, Vector(3, 0, -1, 1), wide, 2.5f, true},
        {"on the outer ring", 5.0f, Vector(0, 0, 10, 1), wide, 2.5f, true},
        {"beyond the outer ring", 5.0f, Vector(0, 0, 10.5f, 1), wide, 2.5f, false},
        // In the cone, yet outside a narrow view.
        {"off screen", 0.0f, Vector(1.5f, 0, 5, 1), narrow, 0.2f, false},
        {"on screen", 0.0f, Vector(0.2f, 0, 5, 1), narrow, 0.2f, true},
    };
    for (const Case& c : cases) {
        MainView(c.camera, c.fieldOfView);
        searcher->SetEnemySearchParams(10.0f, c.offset, 90.0f);
        Place(enemy, c.enemy);
        searcher->UpdateEnemySearch();
        EXPECT_EQ(searcher->FindEnemyEntry(HandleOf(enemy)) != nullptr, c.found) << c.name;
    }
}

TEST_F(CharacterEnemySearchTest, AHumanLooksFromTheCameraAndReachesFurther)
{
    CharacterEntity* hero = AddPlayer("Hero", Player::KindLocalHuman, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindAI, Vector(0.0f, 0.0f, 5.0f, 1.0f));
    ASSERT_TRUE(hero != nullptr && enemy != nullptr);
    MainView(Vector(0.0f, 0.0f, -3.0f, 1.0f));
    hero->UpdateEnemySearch();
    const CharacterEntity::EnemyEntry* entry = hero->FindEnemyEntry(HandleOf(enemy));
    ASSERT_NE(entry, nullptr);
    // From the camera, through the human's own proxy, to the enemy's surface.
    EXPECT_NEAR(entry->m_distance, 7.5f, 1e-4f);
    // The range of 10 is lengthened by the 3 between the camera and the hero. The near surface of
    // the enemy is at z 4.5, hence the 7.5 above.
    EXPECT_FLOAT_EQ(m_world.m_lastLength, 13.0f);

    // The search position stands in for the character; setting the parameters clears it.
    hero->SetEnemySearchPosition(Vector(0.0f, 0.0f, 20.0f, 1.0f));
    hero->UpdateEnemySearch();
    // Seen from z 20 the enemy at z 5 lies behind.
    EXPECT_EQ(hero->FindEnemyEntry(HandleOf(enemy)), nullptr);
    hero->SetEnemySearchParams(10.0f, 0.0f, 45.0f);
    hero->UpdateEnemySearch();
    EXPECT_NE(hero->FindEnemyEntry(HandleOf(enemy)), nullptr);
    // Each starts at a value other than the one expected, so a parameter that is not written would
    // show.
    float range = 0.0f;
    float offset = 1.0f;
    float arc = 0.0f;
    hero->GetEnemySearchParams(range, offset, arc);
    EXPECT_FLOAT_EQ(range, 10.0f);
    EXPECT_FLOAT_EQ(offset, 0.0f);
    EXPECT_FLOAT_EQ(arc, 45.0f);
}

TEST_F(CharacterEnemySearchTest, TheNearestInteractableInFrontWithinTheSquaredRange)
{
    CharacterEntity* hero = AddPlayer("Hero", Player::KindLocalHuman, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(hero, nullptr);
    struct Case
    {
        const char* name;
        std::vector<Vector> interactables;
        int expected; // index, or -1
    };
    // Squared distances against 3: 1.5 ahead gives 2.25 and passes, 2 ahead gives 4 and fails. In
    // the last case (0.5, 0, 1) gives 1.25 and wins, though it comes second in the list and is
    // less centred.
    const Case cases[] = {
        {"in front and near", {Vector(0, 0, 1.5f, 1)}, 0},
        // The range of 3 is compared with the squared distance: 2 ahead is too far.
        {"2 ahead", {Vector(0, 0, 2, 1)}, -1},
        {"behind", {Vector(0, 0, -1, 1)}, -1},
        {"the nearer of two", {Vector(0, 0, 1.5f, 1), Vector(0.5f, 0, 1, 1)}, 1},
    };
    for (const Case& c : cases) {
        std::vector<CharacterEntity*> props;
        for (const Vector& at : c.interactables) {
            props.push_back(AddPlayer("Prop", Player::KindNone, at));
            props.back()->EnableInteractable(true);
        }
        hero->UpdateEnemySearch();
        EXPECT_EQ(hero->GetNearestInteractable(), c.expected >= 0 ? HandleOf(props[c.expected]) : nullptr) << c.name;
        // Removed before the next case, whose answer they could otherwise change.
        for (CharacterEntity* prop : props)
            RemoveEntity(prop);
    }
}

// Four enemies in view of an AI searcher: two on the left at cosines 0.95 and 0.93, two on
// the right at 0.97 and 0.94.
class EnemyRowTest : public CharacterEnemySearchTest {
protected:
    void SetUp() override
    {
        CharacterEnemySearchTest::SetUp();
        m_searcher = AddPlayer("Searcher", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
        // Distances from the apex are 6, 4, 5 and 7; from surface to surface they come to about
        // 4.06, 2.09, 3.04 and 5.07, in the same order, so either measure names the same nearest
        // enemy.
        m_left1 = AddPlayer("Left1", Player::KindLocalHuman, FromApex(0.95f, 6.0f, true));
        m_left2 = AddPlayer("Left2", Player::KindLocalHuman, FromApex(0.93f, 4.0f, true));
        m_right1 = AddPlayer("Right1", Player::KindLocalHuman, FromApex(0.97f, 5.0f, false));
        m_right2 = AddPlayer("Right2", Player::KindLocalHuman, FromApex(0.94f, 7.0f, false));
        ASSERT_TRUE(m_searcher && m_left1 && m_left2 && m_right1 && m_right2);
        m_searcher->SetEnemySearchParams(10.0f, 0.0f, 90.0f);
        // The survey is run once here; the tests work on its entries until they survey again.
        m_searcher->UpdateEnemySearch();
        ASSERT_EQ(CountEnemies(m_searcher), 4);
    }

    EntityHandle* Next(bool leftward) { return m_searcher->GetNextTargetedEnemy(leftward, true, false); }

    CharacterEntity* m_searcher = nullptr;
    CharacterEntity* m_left1 = nullptr;
    CharacterEntity* m_left2 = nullptr;
    CharacterEntity* m_right1 = nullptr;
    CharacterEntity* m_right2 = nullptr;
};

// From left to right the row reads Left2, Left1, Right1, Right2, since a lower cosine lies further
// out. A step goes to the neighbour on the asked side, and from the end of the row to the other
// end.
TEST_F(EnemyRowTest, SteppingSidewaysWrapsAroundTheRow)
{
    struct Case
    {
        const char* name;
        bool leftward;
        std::vector<CharacterEntity*> order; // the target first, then each step's
    };
    const Case cases[] = {
        // Out along the left, back in from the right edge, and over to the left again.
        {"leftward", true, {m_left1, m_left2, m_right2, m_right1, m_left1}},
        {"rightward", false, {m_left1, m_right1, m_right2, m_left2, m_left1}},
    };
    for (const Case& c : cases) {
        m_searcher->SetTargetedEnemy(HandleOf(c.order[0]));
        for (size_t i = 1; i < c.order.size(); ++i) {
            EXPECT_EQ(Next(c.leftward), HandleOf(c.order[i])) << c.name << " step " << i;
            // The step also makes its result the target, which is why the next one starts from it.
            EXPECT_EQ(m_searcher->GetTargetedEnemy(), HandleOf(c.order[i])) << c.name << " step " << i;
        }
    }

    // Without a target: leftward takes the left-hand enemy nearest the centre; rightward skips
    // the left side and takes the right-hand one nearest the centre.
    m_searcher->ClearTargetedEnemy();
    EXPECT_EQ(Next(true), HandleOf(m_left1));
    m_searcher->ClearTargetedEnemy();
    EXPECT_EQ(Next(false), HandleOf(m_right1));

    // With nobody on the right the step wraps back to the left-hand enemy nearest the centre.
    m_right1->SetAllowTargeting(false);
    m_right2->SetAllowTargeting(false);
    m_searcher->SetTargetedEnemy(HandleOf(m_left2));
    EXPECT_EQ(Next(true), HandleOf(m_left1));
}

TEST_F(EnemyRowTest, ATargetGoneFromTheMapsFallsBackToTheNearest)
{
    CharacterEntity* behind = AddPlayer("Behind", Player::KindLocalHuman, Vector(0.0f, 0.0f, -5.0f, 1.0f));
    ASSERT_NE(behind, nullptr);
    m_searcher->UpdateEnemySearch();
    m_searcher->SetTargetedEnemy(HandleOf(behind));
    // SetTargetedEnemy does not ask the survey: someone behind the searcher can be the target
    // without having an entry.
    ASSERT_EQ(m_searcher->GetTargetedEnemy(), HandleOf(behind));
    // The nearest by the survey's distance: Left2, 4 from the apex.
    EXPECT_EQ(Next(true), HandleOf(m_left2));
    EXPECT_EQ(m_searcher->GetTargetedEnemy(), HandleOf(m_left2));

    // Nothing found on either side: null, and the target stays.
    m_searcher->SetTargetedEnemy(HandleOf(m_left1));
    for (CharacterEntity* enemy : {m_left1, m_left2, m_right1, m_right2})
        enemy->SetAllowTargeting(false);
    // Being untargetable does not take an enemy out of the survey, so Left1 is still found there
    // and the fallback, which would clear the target, is not used.
    EXPECT_EQ(Next(true), nullptr);
    EXPECT_EQ(m_searcher->GetTargetedEnemy(), HandleOf(m_left1));

    // A target missing from empty maps falls back as well, and the empty result clears it.
    for (CharacterEntity* enemy : {m_left1, m_left2, m_right1, m_right2})
        enemy->Enable(false);
    m_searcher->UpdateEnemySearch();
    ASSERT_EQ(CountEnemies(m_searcher), 0);
    m_searcher->SetTargetedEnemy(HandleOf(behind));
    EXPECT_EQ(Next(false), nullptr);
    EXPECT_EQ(m_searcher->GetTargetedEnemy(), nullptr);
}

TEST_F(EnemyRowTest, NearestAndMostCentredSelections)
{
    struct Case
    {
        const char* name;
        bool targeted; // FindTargetedEnemy, else FindNearestEnemy
        bool humans;
        std::vector<CharacterEntity*> untargetable;
        CharacterEntity* expected;
    };
    // By distance the order is Left2, Right1, Left1, Right2; by cosine it is Right1, Left1,
    // Right2, Left2. The two searches thus disagree on the first choice and on the second, and
    // cannot be confused.
    const Case cases[] = {
        {"nearest", false, true, {}, m_left2},
        {"most centred", true, true, {}, m_right1},
        {"nearest that may be targeted", false, true, {m_left2}, m_right1},
        {"most centred that may be targeted", true, true, {m_right1}, m_left1},
        {"no humans allowed", false, false, {}, nullptr},
        {"no humans allowed, centred", true, false, {}, nullptr},
    };
    for (const Case& c : cases) {
        // Undoes the last case before the next one bars its own.
        for (CharacterEntity* enemy : {m_left1, m_left2, m_right1, m_right2})
            enemy->SetAllowTargeting(true);
        for (CharacterEntity* enemy : c.untargetable)
            enemy->SetAllowTargeting(false);
        // Right2 is the answer to none of the cases, so a target that was changed when it should
        // be kept shows.
        m_searcher->SetTargetedEnemy(HandleOf(m_right2));
        EntityHandle* found = c.targeted ? m_searcher->FindTargetedEnemy(false, c.humans, false)
                                         : m_searcher->FindNearestEnemy(false, c.humans, false);
        EXPECT_EQ(found, c.expected != nullptr ? HandleOf(c.expected) : nullptr) << c.name;
        EXPECT_EQ(m_searcher->GetTargetedEnemy(), HandleOf(m_right2)) << c.name << ": kept without set target";
        found = c.targeted ? m_searcher->FindTargetedEnemy(true, c.humans, false)
                           : m_searcher->FindNearestEnemy(true, c.humans, false);
        EXPECT_EQ(m_searcher->GetTargetedEnemy(), found) << c.name << ": a null result clears it too";
    }
}

TEST_F(EnemyRowTest, AHumanRanksByTheProxiesDistanceAsItIsNow)
{
    // The survey's distances are kept; the enemies move afterwards.
    Place(m_right2, Vector(0.0f, 0.0f, 2.0f, 1.0f));
    // An AI goes by the entries: Left2 at 2.09 against Right2 at its old 5.07.
    EXPECT_EQ(m_searcher->FindNearestEnemy(false, true, false), HandleOf(m_left2));
    m_searcher->GetPlayer()->SetKind(Player::KindLocalHuman);
    // The same entries, but a human measures again: Right2 is now 2 - 1 = 1 away and beats Left2.
    EXPECT_EQ(m_searcher->FindNearestEnemy(false, true, false), HandleOf(m_right2));
}

TEST_F(EnemyRowTest, WalkingEveryEnemyOfTheSurvey)
{
    std::vector<EntityHandle*> seen;
    m_searcher->ResetEnumerationAllEnemies();
    // The GetLast calls speak of the enemy returned last, so they must be read before the next
    // GetNextEnemy.
    while (EntityHandle* enemy = m_searcher->GetNextEnemy()) {
        seen.push_back(enemy);
        const CharacterEntity::EnemyEntry* entry = m_searcher->FindEnemyEntry(enemy);
        ASSERT_NE(entry, nullptr);
        EXPECT_FLOAT_EQ(m_searcher->GetLastEnemyDot(), entry->m_cosine);
        EXPECT_FLOAT_EQ(m_searcher->GetLastEnemyCollisionDistance(), entry->m_distance);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(m_searcher->GetNextEnemy(), nullptr);
    m_searcher->ResetEnumerationAllEnemies();
    EXPECT_EQ(m_searcher->GetNextEnemy(), seen[0]);

    // The entries are measured from the apex and from the searcher's own proxy surface.
    const CharacterEntity::EnemyEntry* left2 = m_searcher->FindEnemyEntry(HandleOf(m_left2));
    ASSERT_NE(left2, nullptr);
    EXPECT_NEAR(left2->m_cosine, 0.93f, 1e-5f);
    const Vector at = FromApex(0.93f, 4.0f, true);
    // The searcher stands at the origin, so the length of the point is its distance: 3.09, or 2.09
    // less the two radii.
    const float fromSearcher = std::sqrt(at.x * at.x + at.z * at.z);
    EXPECT_NEAR(left2->m_distance, fromSearcher - 2.0f * ProxyRadius, 1e-4f);

    Vector waypoint(1.0f, 2.0f, 3.0f, 4.0f);
    // The answer is not only false: the vector is set to zero, so the values put in before must
    // not survive.
    EXPECT_FALSE(m_searcher->getNextNavWayPoint(waypoint));
    EXPECT_FLOAT_EQ(waypoint.x + waypoint.y + waypoint.z + waypoint.w, 0.0f);
}

TEST_F(CharacterEnemySearchTest, TargetingByPlayerKind)
{
    CharacterEntity* hero = AddPlayer("Hero", Player::KindLocalHuman, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* other = AddPlayer("Other", Player::KindAI, Vector(0.0f, 0.0f, 5.0f, 1.0f));
    CharacterEntity* sleeper = AddPlayer("Sleeper", Player::KindAI, Vector(0.0f, 0.0f, 6.0f, 1.0f), 100.0f);
    ASSERT_TRUE(hero != nullptr && other != nullptr && sleeper != nullptr);
    struct Case
    {
        const char* name;
        int32_t kind;
        int32_t ownKind;
        bool taken;
    };
    // The kinds follow much the same rules as in IsValidEnemy, but there are no flags for humans
    // and AIs.
    const Case cases[] = {
        {"local human", Player::KindLocalHuman, Player::KindAI, true},
        {"AI", Player::KindAI, Player::KindAI, true},
        {"network human", Player::KindNetworkHuman, Player::KindLocalHuman, false},
        {"scripted by a human", Player::KindScripted, Player::KindLocalHuman, true},
        {"scripted by the AI", Player::KindScripted, Player::KindAI, false},
    };
    for (const Case& c : cases) {
        // A refused call leaves the earlier target in place, so without this a refusal after a
        // success would look like another success.
        hero->ClearTargetedEnemy();
        other->GetPlayer()->SetKind(c.kind);
        hero->GetPlayer()->SetKind(c.ownKind);
        // Allow-targeting does not matter here.
        other->SetAllowTargeting(false);
        hero->SetTargetedEnemy(HandleOf(other));
        EXPECT_EQ(hero->GetTargetedEnemy(), c.taken ? HandleOf(other) : nullptr) << c.name;
    }

    other->GetPlayer()->SetKind(Player::KindAI);
    hero->SetTargetedEnemy(HandleOf(other));
    hero->SetTargetedEnemy(HandleOf(sleeper));
    EXPECT_EQ(hero->GetTargetedEnemy(), HandleOf(other)) << "a dormant AI";
    other->Enable(false);
    // Cleared first, otherwise Other would still be the target from before and the refusal could
    // not be seen.
    hero->ClearTargetedEnemy();
    hero->SetTargetedEnemy(HandleOf(other));
    EXPECT_EQ(hero->GetTargetedEnemy(), nullptr) << "disabled";
    // Disabling put the AI to sleep: a human then.
    other->Enable(true);
    other->GetPlayer()->SetKind(Player::KindLocalHuman);
    hero->SetTargetedEnemy(HandleOf(other));
    ASSERT_EQ(hero->GetTargetedEnemy(), HandleOf(other));
    // Fetched while the entity lives; the handle can still be passed after the removal, but no
    // longer leads to an entity.
    EntityHandle* gone = HandleOf(sleeper);
    RemoveEntity(sleeper);
    hero->SetTargetedEnemy(gone);
    EXPECT_EQ(hero->GetTargetedEnemy(), HandleOf(other)) << "a handle whose entity is gone";
}

TEST_F(CharacterEnemySearchTest, LineOfSightToTheTarget)
{
    CharacterEntity* hero = AddPlayer("Hero", Player::KindLocalHuman, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindAI, Vector(0.0f, 0.0f, 8.0f, 1.0f));
    CharacterEntity* between = AddPlayer("Between", Player::KindAI, Vector(0.0f, 0.0f, -20.0f, 1.0f));
    ASSERT_TRUE(hero != nullptr && enemy != nullptr && between != nullptr);
    EntityHandle* wall = AddWall(Vector(0.0f, 0.0f, -30.0f, 1.0f), 1.0f);
    EXPECT_FALSE(hero->hasLineOfSightToTargetEnemy()) << "no target";
    hero->SetTargetedEnemy(HandleOf(enemy));

    struct Case
    {
        const char* name;
        Vector wall;
        Vector between;
        bool seen;
    };
    const Vector away(0.0f, 0.0f, -30.0f, 1.0f);
    const Vector awayToo(0.0f, 0.0f, -20.0f, 1.0f);
    // The ray runs along z to the enemy at 8. A wall of radius 1 at 8 is met at 7, just 1 before
    // the target's centre, which still counts as seen; at 6.5 it is met at 5.5, which is 2.5
    // before and hides it. Here a character in between blocks as well.
    const Case cases[] = {
        {"clear", away, awayToo, true},
        {"a wall between", Vector(0, 0, 4, 1), awayToo, false},
        {"a character between", away, Vector(0, 0, 4, 1), false},
        // Within the target's half width (1) of its centre an obstacle does not hide it.
        {"a wall at the target's near side", Vector(0, 0, 8, 1), awayToo, true},
        {"a wall further out", Vector(0, 0, 6.5f, 1), awayToo, false},
    };
    // The half width used for the margin comes from these bounds, so they are set by hand.
    enemy->GetRenderInstance()->m_localBounds.m_halfExtents = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    for (const Case& c : cases) {
        m_world.Find(wall)->centre = c.wall;
        Place(between, c.between);
        EXPECT_EQ(hero->hasLineOfSightToTargetEnemy(), c.seen) << c.name;
    }
    // A target the ray does not meet is not seen.
    m_world.Find(wall)->centre = away;
    Place(between, awayToo);
    // Only the sphere moves, the character stays at z 8: the ray is aimed as before but meets
    // nothing of the target.
    m_world.Find(HandleOf(enemy))->centre = Vector(0.0f, 30.0f, 0.0f, 1.0f);
    EXPECT_FALSE(hero->hasLineOfSightToTargetEnemy());
}

TEST_F(CharacterEnemySearchTest, ProxyToProxyDistance)
{
    CharacterEntity* hero = AddPlayer("Hero", Player::KindLocalHuman, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindAI, Vector(0.0f, 0.0f, 6.0f, 1.0f));
    ASSERT_TRUE(hero != nullptr && enemy != nullptr);
    // -1 means that there is no enemy to measure, 0 that the proxies touch or that the ray did not
    // meet the enemy's.
    EXPECT_FLOAT_EQ(hero->GetEnemyCollisionDistance(nullptr), -1.0f);
    EXPECT_FLOAT_EQ(hero->GetTargetedEnemyCollisionDistance(), -1.0f);
    // Centres 6 apart, less the two radii.
    EXPECT_NEAR(hero->GetEnemyCollisionDistance(HandleOf(enemy)), 5.0f, 1e-4f);
    EXPECT_EQ(m_world.m_layerNames, "CharacterProxy");
    // Touching proxies: about 0.
    Place(enemy, Vector(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_NEAR(hero->GetEnemyCollisionDistance(HandleOf(enemy)), 0.0f, 1e-4f);
    // A ray that misses the enemy's proxy: 0, not -1.
    m_world.Find(HandleOf(enemy))->centre = Vector(0.0f, 30.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(hero->GetEnemyCollisionDistance(HandleOf(enemy)), 0.0f);

    // An AI without a spine answers from the latest survey while it holds the enemy.
    CharacterEntity* grunt = AddPlayer("Grunt", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(grunt, nullptr);
    Place(enemy, Vector(0.0f, 0.0f, 6.0f, 1.0f));
    // The hero stands on the same spot as the grunt, so its sphere is taken out of the way of the
    // rays.
    m_world.Find(HandleOf(hero))->centre = Vector(0.0f, 40.0f, 0.0f, 1.0f);
    grunt->UpdateEnemySearch();
    ASSERT_NE(grunt->FindEnemyEntry(HandleOf(enemy)), nullptr);
    Place(enemy, Vector(0.0f, 0.0f, 3.0f, 1.0f));
    // The entry of 6 - 1 = 5 is used although the enemy is now at 3, where a new ray would give 2.
    EXPECT_NEAR(grunt->GetEnemyCollisionDistance(HandleOf(enemy)), 5.0f, 1e-4f);
    grunt->SetTargetedEnemy(HandleOf(enemy));
    EXPECT_NEAR(grunt->GetTargetedEnemyCollisionDistance(), 5.0f, 1e-4f);
}

TEST_F(CharacterEnemySearchTest, TheTickSurveysWhereTheCharacterIsDriven)
{
    CharacterEntity* grunt = AddPlayer("Grunt", Player::KindAI, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    CharacterEntity* enemy = AddPlayer("Enemy", Player::KindLocalHuman, Vector(0.0f, 0.0f, 5.0f, 1.0f));
    ASSERT_TRUE(grunt != nullptr && enemy != nullptr);
    SetNetworkGame(false);
    // Tick runs the survey itself; nothing moves between the two halves, so the count shows only
    // whether it ran.
    grunt->Tick(1.0f / 30.0f);
    EXPECT_EQ(CountEnemies(grunt), 0) << "an AI runs only on the authoritative machine";
    SetNetworkGame(true);
    grunt->Tick(1.0f / 30.0f);
    EXPECT_EQ(CountEnemies(grunt), 1);
}

} // namespace
