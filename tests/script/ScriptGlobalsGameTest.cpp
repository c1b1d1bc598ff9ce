/*
 * Checks the script functions for sounds, particle emitters, network locality and input against
 * fakes that note calls as text lines or answer from plain fields. The fixture puts its fake game
 * into the service table, where the functions under test look it up, and a test compares the
 * complete list of lines, so a call too many, too few or out of order fails. Entities are
 * registered under handles that TearDown clears again. The input test installs two local fakes of
 * its own and has to take both out before it returns.
 */
#include "script/ScriptGlobalsGame.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/services/ServiceTable.h"
#include "script/ScriptGlobalsInput.h"
#include "script/ScriptWorldServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ScriptGlobals;

namespace {

// Records the sound and character calls.
class FakeGame : public ScriptGameServices {
public:
    uint32_t PlaySound(const char* name, const ScriptSoundParams& params) override
    {
        char line[160];
        // The whole parameter set goes into one line, which lets a test compare it as text. A null
        // event name is written as "-"; the sound name goes to %s unchecked, so the caller must
        // have refused a null name before this point.
        std::snprintf(line, sizeof(line), "play %s %s attached=%d pos=%g iter=%d vol=%g r=%g outer=%g doppler=%g", name,
                      params.m_eventName != nullptr ? params.m_eventName : "-", params.m_attached ? 1 : 0,
                      params.m_position.x, params.m_iterations, params.m_volume, params.m_radius, params.m_outerRadius,
                      params.m_dopplerLevel);
        m_calls.push_back(line);
        // The test sets the handle to 0 to play a sound that did not start.
        return m_nextHandle;
    }
    void StartFadeIn(uint32_t handle, float volume, float time) override { Fade("in", handle, volume, time); }
    void StartFadeOut(uint32_t handle, float volume, float time) override { Fade("out", handle, volume, time); }
    void StopSound(uint32_t handle) override { m_calls.push_back("stop " + std::to_string(handle)); }
    int32_t GetParticleEmitterCount() const override { return static_cast<int32_t>(m_emitters.size()); }
    // The index is not checked; callers keep it below GetParticleEmitterCount.
    EntityHandle* GetParticleEmitter(int32_t index) const override { return m_emitters[index]; }
    bool IsCharacter(const Entity* entity) const override { return entity == m_character; }
    bool HasNetworkPlayer(const Entity*) const override { return m_networkPlayer; }
    bool IsLocalNetworkIdentity() const override { return m_localIdentity; }

    void Fade(const char* kind, uint32_t handle, float volume, float time)
    {
        char line[64];
        std::snprintf(line, sizeof(line), "fade %s %u %g %g", kind, handle, volume, time);
        m_calls.push_back(line);
    }

    uint32_t m_nextHandle = 7;
    std::vector<std::string> m_calls;
    std::vector<EntityHandle*> m_emitters;
    const Entity* m_character = nullptr;
    bool m_networkPlayer = false;
    bool m_localIdentity = false;
};

// Stands at (3, 0, 0) whatever its data says, which is where pos=3 comes from in the expected line
// of a sound with a source.
class PositionedEntity : public Entity {
public:
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = Matrix::Identity;
        out.SetTranslationFromVector(MakeVector(3, 0, 0));
        return out;
    }
};

class ScriptGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EntityHandleMap::ResetForTests();
        InstallService(&ServiceTable::m_scriptGame, &m_game);
    }
    void TearDown() override
    {
        // The slot is emptied because m_game goes away with the fixture. The flags belong to a
        // shared instance, so a network game switched on by one test would otherwise last into the
        // next. The handles are cleared while the entities still exist, since the loop reads the
        // id from each of them.
        InstallService(&ServiceTable::m_scriptGame, nullptr);
        GameNetworkIdentity::Instance().ClearFlags();
        for (auto& entity : m_entities)
            EntityHandle::ClearHandle(entity->GetEntityID());
        EntityHandleMap::ResetForTests();
    }
    // Builds a named entity and registers it. The entities are held by unique_ptr, so the address
    // given to Register stays valid when the vector grows. The serial makes the id, so two
    // entities of one test need different serials.
    EntityHandle* Make(const char* name, uint32_t serial)
    {
        EntityData data;
        data.m_id = EntityID::Dynamic(serial);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        m_entities.push_back(std::make_unique<PositionedEntity>());
        m_entities.back()->Initialize(data);
        return EntityHandle::Register(m_entities.back().get(), data.m_id);
    }

    FakeGame m_game;
    std::vector<std::unique_ptr<PositionedEntity>> m_entities;
};

TEST_F(ScriptGameTest, SoundsPassTheirParametersAndFadeByHandle)
{
    // With a source the sound is attached and takes the source's position; without one it is
    // neither attached nor placed, and values that were not given reach the game as -1.
    EntityHandle* source = Make("Source", 901);
    EXPECT_EQ(PlaySound("Boom", source, 2, 0.5f, 10.0f, 100.0f, 0.0f), 7u);
    EXPECT_EQ(PlaySound("Engine", nullptr, "Idle"), 7u);
    // A fade-in is two calls: the sound starts at volume 0.001 and is then faded to 1 over 0.3
    // with the handle that PlaySound returned.
    EXPECT_EQ(FadeIn3DSound("Wind", Vector(4, 0, 0, 0), 50.0f), 7u);
    FadeOutSound(7);
    StopSound(7);
    // Handle 0 means that nothing plays, so the last expected line is a play with no fade after
    // it. Fading out or stopping handle 0, and playing a null name, do not reach the game at all.
    m_game.m_nextHandle = 0;
    EXPECT_EQ(FadeIn3DSound("Missing", "Event", Vector(0, 0, 0, 0), 50.0f, 1, 1.0f), 0u);
    FadeOutSound(0);
    StopSound(0);
    EXPECT_EQ(PlaySound(nullptr, nullptr, 1, -1.0f, -1.0f, -1.0f, -1.0f), 0u);
    const std::vector<std::string> expected = {
        "play Boom - attached=1 pos=3 iter=2 vol=0.5 r=10 outer=100 doppler=0",
        "play Engine Idle attached=0 pos=0 iter=1 vol=-1 r=-1 outer=-1 doppler=-1",
        "play Wind - attached=0 pos=4 iter=1 vol=0.001 r=-1 outer=50 doppler=-1",
        "fade in 7 1 0.3",
        "fade out 7 0 0.3",
        "stop 7",
        "play Missing Event attached=0 pos=0 iter=1 vol=0.001 r=-1 outer=50 doppler=-1",
    };
    EXPECT_EQ(m_game.m_calls, expected);
}

TEST_F(ScriptGameTest, ParticleEmittersAreFoundByNameIgnoringCase)
{
    EntityHandle* sparks = Make("Sparks", 902);
    EntityHandle* smoke = Make("Smoke", 903);
    // This name differs from the one before it by case alone, so finding smoke and not second
    // shows that the first match in list order wins.
    EntityHandle* second = Make("SMOKE", 904);
    m_game.m_emitters = {sparks, smoke, second};
    EXPECT_EQ(GetParticleEmitterEntityByName("smoke"), smoke);
    EXPECT_EQ(GetParticleEmitterEntityByName("SPARKS"), sparks);
    EXPECT_EQ(GetParticleEmitterEntityByName("Fire"), nullptr);
    EXPECT_EQ(GetParticleEmitterEntityByName(nullptr), nullptr);
}

TEST_F(ScriptGameTest, NetworkLocalEntityByCharacterPlayerAndIdentity)
{
    EntityHandle* character = Make("Pilot", 905);
    EntityHandle* crate = Make("Crate", 906);
    // A character is local as long as the game reports no network player for it. The crate is no
    // character and follows the other rule: local without a network game, and inside one when the
    // identity is local.
    m_game.m_character = character->GetEntity();
    EXPECT_FALSE(IsNetworkLocalEntity(nullptr));
    EXPECT_TRUE(IsNetworkLocalEntity(character));
    m_game.m_networkPlayer = true;
    EXPECT_FALSE(IsNetworkLocalEntity(character));
    EXPECT_TRUE(IsNetworkLocalEntity(crate)) << "no network game";
    GameNetworkIdentity::Instance().m_networkGame = true;
    EXPECT_FALSE(IsNetworkLocalEntity(crate));
    m_game.m_localIdentity = true;
    EXPECT_TRUE(IsNetworkLocalEntity(crate));
}

// Records the input queries.
class ScriptGlobalsGameFakeInput : public ScriptInputQueries {
public:
    bool IsDown(const char* action, uint32_t mask, int32_t user) override { return Note("down", action, mask, user); }
    bool IsReleased(const char* action, uint32_t mask, int32_t user) override
    {
        return Note("released", action, mask, user);
    }
    bool IsPressed(const char* action, uint32_t mask, int32_t user, bool repeat) override
    {
        return Note(repeat ? "pressed+repeat" : "pressed", action, mask, user);
    }
    float GetAxisValue(const char* action, int32_t axis, uint32_t mask, int32_t user) override
    {
        Note(axis == 0 ? "axis0" : "axis1", action, mask, user);
        return 0.5f;
    }
    // Answers true to whatever it is asked, so a false in the test below proves that the function
    // under test answered without a query. The action is joined to a string and must not be null.
    bool Note(const char* what, const char* action, uint32_t mask, int32_t user)
    {
        m_calls.push_back(std::string(what) + " " + action + " " + std::to_string(mask) + " " + std::to_string(user));
        return true;
    }
    std::vector<std::string> m_calls;
};

// Gives input user 2 to its own player and -1 to others. The player is just the address of
// m_storage in another type: it is compared and not read through, so no real Player is needed.
class PlayerWorld : public ScriptWorldServices {
public:
    int32_t GetPlayerInputUser(const Player* player) const override { return player == m_player ? 2 : -1; }
    const Player* m_player = reinterpret_cast<const Player*>(&m_storage);
    int m_storage = 0;
};

TEST(ScriptInput, QueriesUseAllDevicesAndThePlayersUser)
{
    ScriptGlobalsGameFakeInput input;
    PlayerWorld world;
    // Both fakes are locals of this test, so the two calls near the end that set null must run
    // before they go out of scope.
    SetScriptInputQueries(&input);
    InstallService(&ServiceTable::m_scriptWorld, &world);
    EXPECT_TRUE(GetInputKeyDown("Fire", 1));
    EXPECT_TRUE(GetInputKeyReleased("Fire", 0));
    EXPECT_TRUE(GetInputKeyPressed("Fire", 3));
    EXPECT_TRUE(GetPlayerKeyPressed("Fire", world.m_player, true));
    EXPECT_TRUE(GetPlayerKeyDown("Boost", world.m_player));
    EXPECT_FLOAT_EQ(GetPlayerAnalogValueY("Steer", world.m_player), 0.5f);
    EXPECT_FALSE(GetPlayerKeyDown("Boost", nullptr)) << "no player, no query";
    EXPECT_FALSE(GetInputKeyDown(nullptr, 0));
    // The number after the action is the device mask, 7 in all six lines, and the last one is the
    // user: 1, 0 and 3 as passed in, then 2 as looked up for the player. The queries with a null
    // player or a null action leave no line.
    const std::vector<std::string> expected = {
        "down Fire 7 1",           "released Fire 7 0", "pressed Fire 7 3",
        "pressed+repeat Fire 7 2", "down Boost 7 2",    "axis1 Steer 7 2",
    };
    EXPECT_EQ(input.m_calls, expected);
    SetScriptInputQueries(nullptr);
    InstallService(&ServiceTable::m_scriptWorld, nullptr);
    EXPECT_FALSE(GetInputKeyDown("Fire", 0)) << "the default answers nothing";
    EXPECT_EQ(GetInput(0), nullptr);
}

} // namespace
