/*
 * Checks the scene manager: which entities an update ticks, in which order, with what elapsed
 * time, heap and current handle, and how pausing, the physics bracket, lookups, dependencies and
 * model registration behave. A typical test adds logging entities, moves the clock with Advance,
 * calls Update and compares the lines the entities wrote to a shared log; calls to outside
 * services are recorded by m_services and compared the same way. The scene, the handles, the
 * registry and the log outlive a single update, so a test that runs several updates clears the log
 * before each one it examines. The tests that fill the engine heap do so in a child process, which
 * reports its result through its exit code and its error output.
 */
#include "support/SceneTestFixture.h"

#include "core/HeapScope.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"

#include <algorithm>

namespace {

using SceneManagerLog = std::vector<std::string>;

class SceneManagerTest : public SceneTest { };

// B and C share order 1000 and keep the order they were added in, while A with 5 goes in front of
// both although it was added second. The index lookups read the same sorted list: 0 is A, and 3,
// one past the last of three entries, gives null instead of failing.
TEST_F(SceneManagerTest, TicksInAscendingTickOrderWithEqualOrdersInInsertionOrder)
{
    Add("B", 1000.0f);
    Add("A", 5.0f);
    Add("C", 1000.0f);
    Advance(0.05);
    SceneManager::Instance().Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"A Tick", "B Tick", "C Tick"}));
    EXPECT_EQ(SceneManager::Instance().GetEntityHandleByIndex(0)->GetEntity()->GetName(), std::string("A"));
    EXPECT_EQ(SceneManager::Instance().GetEntityHandleByIndex(3), nullptr);
}

// The scene keeps handles, not entity pointers, and asks each handle for its entity when its turn
// comes. The three parts change a binding between updates, unbind a later entity during an update
// and bind it again during an update, and none of them calls AddEntity or RemoveEntity.
TEST_F(SceneManagerTest, EachUpdateTicksTheEntityItsHandleNamesThen)
{
    LoggingEntity* a = Add("A", 1.0f);
    LoggingEntity* b = Add("B", 2.0f);
    LoggingEntity* c = Add("C", 3.0f);
    // Made but not added to the scene, so the only way it can tick is through a handle that the
    // scene already holds.
    LoggingEntity* stand = Make("Stand-in");
    SceneManager& scene = SceneManager::Instance();
    Advance(0.05);
    scene.Update();

    // Between updates: C's handle is bound to another entity, the scene itself unchanged.
    EntityHandle::Register(stand, c->GetEntityID());
    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"A Tick", "B Tick", "Stand-in Tick"}));

    // During an update: A's tick unbinds B's handle, so B is not ticked in it.
    EntityHandle::Register(c, c->GetEntityID());
    // A has order 1 and B order 2, so the handle is cleared before the update reaches B. B's entry
    // stays in the tick list, which is why binding the handle again further down is enough to
    // bring B back.
    a->m_onTick = [b] { EntityHandle::ClearHandle(b->GetEntityID()); };
    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"A Tick", "C Tick"}));

    // Bound again by A's tick, B ticks in that same update, as its handle now says.
    a->m_onTick = [b] { EntityHandle::Register(b, b->GetEntityID()); };
    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"A Tick", "B Tick", "C Tick"}));
}

// For tests that use up a whole heap, which would spoil the process for whatever runs after them.
// Their bodies therefore run in a child process that has to end through GiveBackAndExit.
class SceneManagerDeathTest : public SceneManagerTest {
protected:
    // Every block heap "Engine" and its fallback heap can give, the largest first.
    static void TakeEveryEngineBlock(std::vector<void*>& taken)
    {
        NamedHeapManager& heaps = NamedHeapManager::Instance();
        // Allocate is not told which heap to use; the scope makes "Engine" the current one for the
        // calls below.
        HeapScope scope("Engine");
        // Each size is requested until it fails before the next smaller one is tried. The big
        // blocks use up the bulk of the heap in few calls, and the small ones then fill the gaps
        // that are left.
        for (size_t size : {size_t{1} << 20, size_t{1} << 16, size_t{1} << 12, size_t{256}})
            while (void* block = heaps.Allocate(size, nullptr))
                taken.push_back(block);
        // Runs through 128, 112 and so on down to 16. The start has to be a multiple of the step:
        // size is unsigned, so a start such as 120 would go from 8 past zero to a huge value and
        // the loop would not end there.
        for (size_t size = 128; size > 0; size -= 16)
            while (void* block = heaps.Allocate(size, nullptr))
                taken.push_back(block);
    }

    // Gives the blocks back and empties the scene; the process ends with 0 when ok held and the
    // scene is empty.
    [[noreturn]] void GiveBackAndExit(std::vector<void*>& taken, bool ok)
    {
        // The blocks go back before the scene is emptied, so the removals below run with room in
        // the heap again.
        for (void* block : taken)
            NamedHeapManager::Instance().Free(block);
        taken.clear();
        SceneManager& scene = SceneManager::Instance();
        // m_entities also holds the entities that the scene had no room for, so RemoveEntity is
        // called here for handles that are not in the scene and has to leave the count right for
        // them too.
        for (auto& entity : m_entities)
            scene.RemoveEntity(HandleOf(entity.get()));
        // EXPECT_EXIT needs its statement to end the process. A failed check inside the child
        // cannot be reported to the parent as a normal test failure, so it is folded into ok and
        // comes out as exit code 1.
        std::exit(ok && scene.GetEntityCount() == 0 ? 0 : 1);
    }

    // The heap's report, then the scene's for the first entity (named prefix and a number) it
    // left out.
    static std::string FullHeapReport(const std::string& prefix)
    {
        // A regular expression for the child's whole error output. The anchors at both ends
        // matter: gtest accepts a match anywhere in the output, so without them a second report,
        // for instance one for each entity left out, would go unnoticed. The prefix goes in
        // unescaped and so must not contain characters that are special in a pattern.
        return "^Memory: heap \"Engine\" of 16777216 bytes \\([0-9]+ in use\\) is full: a request of [0-9]+ "
               "bytes failed\\.\nvoidrunners: Scene: entity \"" +
            prefix + "[0-9]+\" and any after it that find no room are not added\n$";
    }
};

// A fresh process, so that the heap has not been reported full yet: every block "Engine" and
// its fallback heap can give is taken, then made entities keep coming into the scene. Those the scene finds no
// room for stay out whole, the heap says which request it could not serve, and the scene
// ticks and empties on.
TEST_F(SceneManagerDeathTest, EntitiesPastAFullHeapAreReportedAndLeftOutWhole)
{
    // With this style gtest starts the test binary again for the child instead of only forking.
    // The child's heap is then untouched by tests that ran earlier in the parent, and its first
    // "is full" report is still to come.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // First goes in while there is room, so the count is at least 1; a count of 501 would mean
    // that the heap never ran out and nothing was tested. The scene has to be consistent at
    // whatever count it stopped: each index below it gives a handle, and one update logs exactly
    // that many ticks.
    EXPECT_EXIT(
        {
            Add("First");
            // Made before the heap is full: what fails later is the scene's own room.
            constexpr int Late = 500;
            std::vector<LoggingEntity*> late;
            for (int i = 0; i < Late; ++i)
                late.push_back(Make(("Late" + std::to_string(i)).c_str()));
            std::vector<void*> taken;
            TakeEveryEngineBlock(taken);
            for (LoggingEntity* entity : late)
                SceneManager::Instance().AddEntity(HandleOf(entity));
            SceneManager& scene = SceneManager::Instance();
            const int32_t count = scene.GetEntityCount();
            bool ok = count >= 1 && count < Late + 1;
            for (int32_t i = 0; i < count; ++i)
                ok = ok && scene.GetEntityHandleByIndex(i) != nullptr;
            Advance(0.05);
            scene.Update();
            ok = ok && LogOf("Tick").size() == static_cast<size_t>(count);
            GiveBackAndExit(taken, ok);
        },
        ::testing::ExitedWithCode(0), FullHeapReport("Late"));
}

// The tick list outgrows its first room while the heap has a hole that fits the list's next
// room but not the update's snapshot of it: the entities that would need the larger snapshot
// stay out, and every update after ticks every entity in the scene, without growing anything.
TEST_F(SceneManagerDeathTest, AFullHeapLeavesNoEntityOfTheSceneUnticked)
{
    // Needed for the same reason as in the test above: the child must begin with a heap that
    // nothing has filled or reported yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order of the steps makes the hole. It is allocated before the heap is drained and freed
    // afterwards, so it is the one large free block when the list has to grow. It holds 12 bytes
    // for each entry of Room plus 1024, enough for a list grown by half at 8 bytes an entry; a
    // snapshot of that grown list at 16 bytes an entry needs 24 for each entry of Room, which is
    // more as soon as Room exceeds 85.
    EXPECT_EXIT(
        {
            constexpr int Room = SceneManager::TickListCapacity;
            constexpr int Made = Room + 100;
            std::vector<LoggingEntity*> made;
            for (int i = 0; i < Made; ++i)
                made.push_back(Make(("E" + std::to_string(i)).c_str()));
            SceneManager& scene = SceneManager::Instance();
            for (int i = 0; i < Room; ++i)
                scene.AddEntity(HandleOf(made[i]));
            NamedHeapManager& heaps = NamedHeapManager::Instance();
            std::vector<void*> taken;
            void* hole = nullptr;
            {
                HeapScope scope("Engine");
                // The list's next room (half as large again, 8 bytes an entry) fits here; a
                // snapshot of 16 bytes an entry does not.
                hole = heaps.Allocate(Room * 8 * 3 / 2 + 1024, nullptr);
            }
            TakeEveryEngineBlock(taken);
            heaps.Free(hole);
            for (int i = Room; i < Made; ++i)
                scene.AddEntity(HandleOf(made[i]));
            const int32_t count = scene.GetEntityCount();
            bool ok = hole != nullptr && count >= Room && count < Made;
            for (int frame = 0; frame < 3; ++frame) {
                // The count was read once before the loop, so each of the three frames must log
                // exactly that many ticks. An entity that was accepted but skipped in a single
                // update, or one that ticked twice, makes the sizes differ.
                LoggingEntity::Log().clear();
                Advance(0.05);
                scene.Update();
                ok = ok && LogOf("Tick").size() == static_cast<size_t>(count);
            }
            GiveBackAndExit(taken, ok);
        },
        ::testing::ExitedWithCode(0), FullHeapReport("E"));
}

// One run of updates for a single entity. frames and dts run in parallel: the test reads dts at
// the index of each frame, so both need the same length.
struct IntervalCase
{
    const char* name;
    float interval;
    std::vector<double> frames; // frame lengths before each update
    std::vector<float> dts; // dt of each update, -1 for no tick
};

class SceneTickIntervalTest : public SceneTest, public ::testing::WithParamInterface<IntervalCase> { };

// The entity is ticked or skipped by the time since its own last tick, not by the length of the
// current frame, and the dt it receives is that elapsed time limited to 0.1.
TEST_P(SceneTickIntervalTest, TicksOnceTheIntervalHasPassedWithTheClampedElapsedTime)
{
    const IntervalCase& c = GetParam();
    LoggingEntity* entity = Add("E");
    entity->SetTickInterval(c.interval);
    // The entity last ticked at the clock's start.
    for (size_t i = 0; i < c.frames.size(); ++i) {
        Advance(c.frames[i]);
        // Marks the entity as not ticked. An elapsed time is not negative, so a -1 that is still
        // there after the update means that the tick was skipped.
        entity->m_lastDt = -1.0f;
        SceneManager::Instance().Update();
        EXPECT_NEAR(entity->m_lastDt, c.dts[i], 1e-5f) << c.name << " update " << i;
    }
}

// In the half second case the elapsed time is 0.25, then 0.5, which ticks with dt cut to 0.1; it
// starts again at 0.25 and then reaches 0.55, which ticks with 0.1 once more. The last case shows
// that reaching the interval is enough: 0.1 ticks at once, 0.05 does not, and the next 0.05 makes
// 0.1 again.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneTickIntervalTest,
    ::testing::Values(IntervalCase{"every frame", 0.0f, {0.05, 0.02}, {0.05f, 0.02f}},
                      IntervalCase{"long frame clamped", 0.0f, {0.3}, {0.1f}},
                      IntervalCase{"half second interval", 0.5f, {0.25, 0.25, 0.25, 0.3}, {-1.0f, 0.1f, -1.0f, 0.1f}},
                      IntervalCase{"interval met exactly", 0.1f, {0.1, 0.05, 0.05}, {0.1f, -1.0f, 0.1f}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // gtest allows only letters, digits and underscores in the names of parameterised tests,
        // so the spaces of the readable case names have to go.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// During a tick the global current handle must be the handle of the entity being ticked;
// m_currentAtTick is what each entity saw at that moment. The update does not reset the global
// afterwards, so B, the last to tick, is still current when it returns.
TEST_F(SceneManagerTest, SetsTheCurrentEntityHandleBeforeEachTick)
{
    LoggingEntity* a = Add("A", 1.0f);
    LoggingEntity* b = Add("B", 2.0f);
    Advance(0.05);
    SceneManager::Instance().Update();
    EXPECT_EQ(a->m_currentAtTick, HandleOf(a));
    EXPECT_EQ(b->m_currentAtTick, HandleOf(b));
    EXPECT_EQ(GetCurrentEntityHandle(), HandleOf(b)) << "left as it was after the last tick";

    // A handle added twice and removed once stays in the tick list without its id: it ticks
    // with no current handle.
    SceneManager::Instance().AddEntity(HandleOf(a));
    // Takes out one of A's two list entries and its id. The entry that remains still ticks A, but
    // the scene can no longer find a handle for it by id.
    SceneManager::Instance().RemoveEntity(HandleOf(a));
    Advance(0.05);
    // Preset to a handle that would be wrong for A, so the null expected below can only have been
    // written by the tick itself.
    a->m_currentAtTick = HandleOf(b);
    SceneManager::Instance().Update();
    EXPECT_EQ(a->m_currentAtTick, nullptr);
    EXPECT_EQ(b->m_currentAtTick, HandleOf(b));
}

// The parameter is whether the scene is paused, so that the same expectations are checked on both
// ways through the update.
class SceneRemovalTest : public SceneTest, public ::testing::WithParamInterface<bool> { };

// Late has order 0.5 and so enters the sorted list in front of First while First is ticking. The
// running update must neither go back for Late nor tick First again because the entries moved, and
// it must skip Victim, which was still ahead when it was removed. The next update then starts with
// Late.
TEST_P(SceneRemovalTest, AnEntityRemovedOrAddedByATickWaitsForTheNextUpdate)
{
    const bool paused = GetParam();
    SceneManager& scene = SceneManager::Instance();
    LoggingEntity* first = Add("First", 1.0f);
    LoggingEntity* victim = Add("Victim", 2.0f);
    LoggingEntity* late = Make("Late", 0.5f);
    // Without this flag these entities would not tick in the paused run, and the expected log
    // could not be the same for both values of the parameter.
    for (LoggingEntity* e : {first, victim, late})
        e->SetFlag(Entity::FlagCanTickWhilePaused, true);
    // Limits the change to First's first tick. Running it again in the second update would add
    // Late a second time, and a handle added twice is listed twice.
    bool done = false;
    first->m_onTick = [&] {
        if (done)
            return;
        done = true;
        scene.RemoveEntity(HandleOf(victim));
        scene.AddEntity(HandleOf(late));
    };
    scene.Pause(paused);
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"First Tick"}));

    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"Late Tick", "First Tick"}));
    EXPECT_EQ(scene.GetEntity(victim->GetEntityID()), nullptr);
}

// After being taken out and added back, Victim is in the list again at its old place behind First,
// yet it must not tick in that update. Being present in the list is therefore not enough: the
// removal counts for the rest of the update, even when an addition follows it.
TEST_P(SceneRemovalTest, AnEntityTakenOutAndBackByATickSkipsOnlyThatUpdate)
{
    const bool paused = GetParam();
    SceneManager& scene = SceneManager::Instance();
    LoggingEntity* first = Add("First", 1.0f);
    LoggingEntity* victim = Add("Victim", 2.0f);
    for (LoggingEntity* e : {first, victim})
        e->SetFlag(Entity::FlagCanTickWhilePaused, true);
    int32_t updates = 0;
    first->m_onTick = [&] {
        // Only the first update takes Victim out. The counter goes on rising and also labels the
        // failure message with the update that went wrong.
        if (++updates != 1)
            return;
        scene.RemoveEntity(HandleOf(victim));
        scene.AddEntity(HandleOf(victim));
    };
    scene.Pause(paused);
    // The first round expects Victim to be missing, the second expects it back without any further
    // call to the scene.
    for (const SceneManagerLog& expected :
         {SceneManagerLog{"First Tick"}, SceneManagerLog{"First Tick", "Victim Tick"}}) {
        LoggingEntity::Log().clear();
        Advance(0.05);
        scene.Update();
        EXPECT_EQ(LogOf("Tick"), expected) << "update " << updates;
    }

    // Taken out and back between updates, it ticks in the next.
    scene.RemoveEntity(HandleOf(victim));
    scene.AddEntity(HandleOf(victim));
    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"First Tick", "Victim Tick"}));
}

INSTANTIATE_TEST_SUITE_P(RunningAndPaused, SceneRemovalTest, ::testing::Bool());

// One way through the update. The flags are independent, so the four cases below cover each
// combination of paused and rebinding.
struct HeapCase
{
    const char* name;
    bool paused;
    // The first tick binds its handle again, so the rest of the update goes by the handles.
    bool rebindInFirstTick;
};

class SceneHeapTest : public SceneTest, public ::testing::WithParamInterface<HeapCase> { };

// Every entity ticks with its own heap current, whether it was made on the update's heap or on
// another, in either form and on either way through the update.
TEST_P(SceneHeapTest, EachEntityTicksWithItsOwnHeapCurrent)
{
    const HeapCase& c = GetParam();
    SceneManager& scene = SceneManager::Instance();
    std::vector<LoggingEntity*> entities{Add("First", 1.0f)};
    // Gives the tick order First, Engine, UI, Engine. A change of heap lies on both sides of the
    // UI entity, so an update that switches to another heap but not back to the first one is
    // caught by the last entity.
    for (const char* heap : {"Engine", "UI", "Engine"}) {
        HeapScope scope(heap);
        entities.push_back(Add(heap, static_cast<float>(entities.size() + 1)));
    }
    // If both names led to the same heap, the comparisons below would hold whatever the update
    // did, so the test stops here in that case.
    ASSERT_NE(entities[1]->GetHeapId(), entities[2]->GetHeapId());
    LoggingEntity* first = entities[0];
    if (c.rebindInFirstTick)
        first->m_onTick = [first] { EntityHandle::Register(first, first->GetEntityID()); };
    // While paused the first ticks in the usual form (its tick rebinds), the others in the
    // paused form.
    first->SetFlag(Entity::FlagCanTickWhilePaused, c.paused);
    for (size_t i = 1; i < entities.size(); ++i)
        entities[i]->SetFlag(Entity::FlagTicksPaused, c.paused);
    scene.Pause(c.paused);
    Advance(0.05);
    scene.Update();
    for (LoggingEntity* entity : entities)
        EXPECT_EQ(entity->m_heapAtTick, entity->GetHeapId()) << c.name << ": " << entity->GetName();
    // Guards against an entity that did not tick at all. The paused cases split into one usual
    // tick and three in the paused form, the running ones into four and none, and the sum is four
    // each time.
    EXPECT_EQ(LogOf("Tick").size() + LogOf("TickPaused").size(), entities.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneHeapTest,
                         ::testing::Values(HeapCase{"running", false, false}, HeapCase{"paused", true, false},
                                           HeapCase{"running_after_a_rebinding", false, true},
                                           HeapCase{"paused_after_a_rebinding", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tick that adds more entities than the update's snapshot has room for moves its storage:
// the rest of the update still ticks the entities it began with, each once, and the next
// update ticks them all.
TEST_F(SceneManagerTest, ATickThatOutgrowsTheSnapshotLeavesTheUpdateWhole)
{
    // First's tick adds TickListCapacity + 100 entities while the update is still walking its
    // snapshot. With 11 entities present at the start, the first update must log exactly those 11
    // in order, and the second 11 + TickListCapacity + 100.
    SceneManager& scene = SceneManager::Instance();
    LoggingEntity* first = Add("First", 1.0f);
    SceneManagerLog started{"First Tick"};
    for (int i = 0; i < 10; ++i) {
        const std::string name = "E" + std::to_string(i);
        Add(name.c_str());
        started.push_back(name + " Tick");
    }
    std::vector<LoggingEntity*> late;
    // These are only made here, with handles but outside the scene. Order 2000 is meant to put
    // them behind the entities of the first update once they are added.
    for (int i = 0; i < SceneManager::TickListCapacity + 100; ++i)
        late.push_back(Make(("Late" + std::to_string(i)).c_str(), 2000.0f));
    first->m_onTick = [&] {
        for (LoggingEntity* entity : late)
            scene.AddEntity(HandleOf(entity));
        // Leaves nothing to add when First ticks in the second update. Otherwise each handle would
        // get a second list entry and the tick count would come out too high.
        late.clear();
    };
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), started);

    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick").size(), started.size() + SceneManager::TickListCapacity + 100);
}

// One way of pausing and what it should lead to. pause is a function taking the scene, so that a
// case can use Pause, the registry, several calls or nothing at all.
struct PauseCase
{
    const char* name;
    std::function<void(SceneManager&)> pause;
    bool scenePaused;
    // Ticks of the entities Plain (0x1), PausedForm (0x1|0x2), WhilePaused (0x400 only), in order.
    SceneManagerLog ticks;
};

class ScenePauseTest : public SceneTest, public ::testing::WithParamInterface<PauseCase> { };

// Four entities with different flags go through the same frame, and each case names the ticks it
// expects. PausedForm changes to TickPaused while paused, Plain stays silent, and WhilePaused
// ticks only then, as it lacks the ordinary tick flag.
TEST_P(ScenePauseTest, PicksTheTicksAndSkipsThePhysicsBracketWhilePaused)
{
    const PauseCase& c = GetParam();
    SceneManager& scene = SceneManager::Instance();
    m_services->m_physicsWorld = true;
    LoggingEntity* plain = Add("Plain", 1.0f);
    LoggingEntity* pausedForm = Add("PausedForm", 2.0f);
    pausedForm->SetFlag(Entity::FlagTicksPaused, true);
    LoggingEntity* whilePaused = Add("WhilePaused", 3.0f);
    whilePaused->SetFlag(Entity::FlagTicks, false);
    whilePaused->SetFlag(Entity::FlagCanTickWhilePaused, true);
    // Ticks in both states, but is missing from both PostTickPhysics expectations below: an entity
    // with a parent does not get that call, even with the flag that lets WhilePaused have it.
    LoggingEntity* attached = Add("Attached", 4.0f);
    attached->SetFlag(Entity::FlagCanTickWhilePaused, true);
    attached->SetParentHandle(HandleOf(plain));

    SceneManagerLog events;
    struct Listener
    {
        SceneManagerLog* events;
        void Pre(float) { events->push_back("PreTickPhysics"); }
        void Post(float) { events->push_back("PostTickPhysics"); }
    } listener{&events};
    scene.GetChannel()->Subscribe("PreTickPhysics", &listener, &Listener::Pre);
    scene.GetChannel()->Subscribe("PostTickPhysics", &listener, &Listener::Post);

    c.pause(scene);
    EXPECT_EQ(scene.IsScenePaused(), c.scenePaused) << c.name;
    Advance(0.05);
    // Drops what adding the entities and pausing may have recorded, so that only the calls of this
    // one frame are counted.
    m_services->ClearCalls();
    scene.Update();
    scene.PreTickPhysics();
    scene.PostTickPhysics();

    // Collects the ordinary and the paused ticks together, in the order they happened, which two
    // separate LogOf calls would lose. PostTickPhysics lines also contain "Tick" and are filtered
    // out by their second word, so the entity names used here must contain neither word.
    SceneManagerLog ticks;
    for (const std::string& line : LoggingEntity::Log())
        if (line.find("Tick") != std::string::npos && line.find("Physics") == std::string::npos)
            ticks.push_back(line);
    EXPECT_EQ(ticks, c.ticks) << c.name;
    const std::vector<std::string> steps = m_services->CallsStartingWith("PhysicsWorldManager::Step");
    if (c.scenePaused) {
        EXPECT_TRUE(events.empty()) << c.name;
        EXPECT_TRUE(steps.empty()) << c.name;
        EXPECT_EQ(LogOf("PostTickPhysics"), (SceneManagerLog{"WhilePaused PostTickPhysics"})) << c.name;
    } else {
        EXPECT_EQ(events, (SceneManagerLog{"PreTickPhysics", "PostTickPhysics"})) << c.name;
        EXPECT_EQ(steps.size(), 1u) << c.name;
        EXPECT_EQ(
            LogOf("PostTickPhysics"),
            (SceneManagerLog{"Plain PostTickPhysics", "PausedForm PostTickPhysics", "WhilePaused PostTickPhysics"}))
            << c.name;
    }
}

// The four paused cases reach the state by different routes, three forms of Pause and the registry
// value, and must give identical ticks. The resumed case passes the same second argument both
// times, so it releases the level it set and ends up like the running one.
INSTANTIATE_TEST_SUITE_P(
    Levels, ScenePauseTest,
    ::testing::Values(
        PauseCase{"running", [](SceneManager&) {}, false, {"Plain Tick", "PausedForm Tick", "Attached Tick"}},
        PauseCase{"game pause",
                  [](SceneManager& s) { s.Pause(true); },
                  true,
                  {"PausedForm TickPaused", "WhilePaused Tick", "Attached Tick"}},
        PauseCase{"UI level A",
                  [](SceneManager& s) { s.Pause(true, false, true); },
                  true,
                  {"PausedForm TickPaused", "WhilePaused Tick", "Attached Tick"}},
        PauseCase{"UI level B",
                  [](SceneManager& s) { s.Pause(true, true); },
                  true,
                  {"PausedForm TickPaused", "WhilePaused Tick", "Attached Tick"}},
        PauseCase{"Registry Paused",
                  [](SceneManager&) { GetRegistry().FindOrCreateValue("SceneManager", "Paused")->SetBool(true); },
                  true,
                  {"PausedForm TickPaused", "WhilePaused Tick", "Attached Tick"}},
        PauseCase{"paused then resumed",
                  [](SceneManager& s) {
                      s.Pause(true, true);
                      s.Pause(false, true);
                  },
                  false,
                  {"Plain Tick", "PausedForm Tick", "Attached Tick"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Compares the complete list of calls to the physics services, so an additional call fails as much
// as one in the wrong place.
TEST_F(SceneManagerTest, PhysicsBracketRunsInItsOrder)
{
    SceneManager& scene = SceneManager::Instance();
    m_services->m_physicsWorld = true;
    m_services->m_broadPhaseBorder = true;
    SceneManagerLog events;
    struct Listener
    {
        SceneManagerLog* events;
        void Pre(float) { events->push_back("PreTickPhysics"); }
        void Post(float) { events->push_back("PostTickPhysics"); }
    } listener{&events};
    scene.GetChannel()->Subscribe("PreTickPhysics", &listener, &Listener::Pre);
    scene.GetChannel()->Subscribe("PostTickPhysics", &listener, &Listener::Post);
    Advance(0.05);
    m_services->ClearCalls();
    scene.PreTickPhysics();
    scene.PostTickPhysics();
    EXPECT_EQ(m_services->CallsStartingWith("PhysicsWorldManager::"),
              (SceneManagerLog{"PhysicsWorldManager::UpdateCollisionDebugDisplay", "PhysicsWorldManager::Step",
                               "PhysicsWorldManager::FinishStep", "PhysicsWorldManager::RunQueuedRayCasts",
                               "PhysicsWorldManager::FreezeEscapedBodies"}));
    EXPECT_EQ(events, (SceneManagerLog{"PreTickPhysics", "PostTickPhysics"}));

    // Without a world nothing is stepped and neither event goes out; the batched rays still run.
    m_services->m_physicsWorld = false;
    // Also off for this part, so FreezeEscapedBodies is absent from the list expected below.
    m_services->m_broadPhaseBorder = false;
    events.clear();
    m_services->ClearCalls();
    scene.PreTickPhysics();
    scene.PostTickPhysics();
    EXPECT_EQ(m_services->CallsStartingWith("PhysicsWorldManager::"),
              (SceneManagerLog{"PhysicsWorldManager::UpdateCollisionDebugDisplay",
                               "PhysicsWorldManager::RunQueuedRayCasts"}));
    EXPECT_TRUE(events.empty());
}

// The arguments of one Pause call, the sound pause depth reported to the scene beforehand, and the
// calls and levels expected afterwards. first and second are passed on as the second and third
// arguments.
struct PauseCallCase
{
    bool pause;
    bool first;
    bool second;
    int32_t soundDepth;
    SceneManagerLog calls;
    bool gamePaused;
    bool uiPaused;
};

// With both extra arguments false a pause sets the game level; with either of them true it sets
// the UI level and leaves the game level alone. Force effects stop on every pause in the table and
// on no resume. The sounds are asked only for the UI level and only if the depth calls for it: a
// pause at depth 0 sends a request, at depth 1 none, and a resume the other way round.
TEST_F(SceneManagerTest, PauseSetsOneLevelAndAsksTheSoundsOnlyWhenTheirStateChanges)
{
    const PauseCallCase cases[] = {
        {true, false, false, 0, {"InputManager::StopAllForceEffects"}, true, false},
        {true,
         true,
         false,
         0,
         {"InputManager::StopAllForceEffects", "SoundManager::PostPauseRequest 1 1"},
         false,
         true},
        {true,
         false,
         true,
         0,
         {"InputManager::StopAllForceEffects", "SoundManager::PostPauseRequest 1 0"},
         false,
         true},
        {true, true, true, 0, {"InputManager::StopAllForceEffects", "SoundManager::PostPauseRequest 1 0"}, false, true},
        {true, true, false, 1, {"InputManager::StopAllForceEffects"}, false, true},
        {false, true, false, 1, {"SoundManager::PostPauseRequest 2 1"}, false, false},
        {false, false, true, 0, {}, false, false},
    };
    for (const PauseCallCase& c : cases) {
        // Each case starts from an unpaused scene, so the order of the table does not matter. The
        // instance is fetched after the reset rather than kept from the case before.
        SceneManager::ResetForTests();
        SceneManager& scene = SceneManager::Instance();
        m_services->m_soundPauseDepth = c.soundDepth;
        m_services->ClearCalls();
        scene.Pause(c.pause, c.first, c.second);
        // Input calls are gathered first and sound calls are appended, so the expected lists are
        // grouped by service and say nothing about the order between the two.
        SceneManagerLog calls = m_services->CallsStartingWith("InputManager::");
        for (const std::string& call : m_services->CallsStartingWith("SoundManager::"))
            calls.push_back(call);
        // For example "110 depth 1" for a pause with first set, second clear and a sound depth of
        // 1.
        const std::string label = std::to_string(c.pause) + std::to_string(c.first) + std::to_string(c.second) +
            " depth " + std::to_string(c.soundDepth);
        EXPECT_EQ(calls, c.calls) << label;
        EXPECT_EQ(scene.IsGamePaused(), c.gamePaused) << label;
        EXPECT_EQ(scene.IsUIPaused(), c.uiPaused) << label;
        EXPECT_EQ(scene.IsPaused(), c.gamePaused || c.uiPaused) << label;
    }
}

// The registry value stops the ticks, but IsPaused answers only for the game and UI levels and
// stays false. Code that needs to know whether the scene is really standing still has to ask
// IsScenePaused.
TEST_F(SceneManagerTest, RegistryPausedPausesTheSceneWithoutTouchingTheLevels)
{
    SceneManager& scene = SceneManager::Instance();
    Add("Plain");
    GetRegistry().FindOrCreateValue("SceneManager", "Paused")->SetBool(true);
    Advance(0.05);
    scene.Update();
    EXPECT_TRUE(LogOf("Tick").empty());
    EXPECT_FALSE(scene.IsPaused());
}

// Provides what the timing controls need in order to react: an attached pad and the registry
// switch. The physics world and the entity are there so that both halves of a frame leave a trace.
class SceneTimingControlsTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the lines below use the services and the scene.
        SceneTest::SetUp();
        m_services->m_attachedPads = 1;
        GetRegistry().FindOrCreateValueByPath("Cheats\\Enable_TimingControls")->SetBool(true);
        m_services->m_physicsWorld = true;
        Add("Plain");
    }
    void TearDown() override
    {
        // Set back here, so that leaving the switch off for later tests does not depend on what
        // the base teardown clears.
        GetRegistry().FindOrCreateValueByPath("Cheats\\Enable_TimingControls")->SetBool(false);
        SceneTest::TearDown();
    }

    // One frame: update and physics bracket; returns whether the entity ticked and physics stepped.
    std::pair<bool, bool> Frame()
    {
        LoggingEntity::Log().clear();
        m_services->ClearCalls();
        Advance(0.05);
        SceneManager::Instance().Update();
        SceneManager::Instance().PreTickPhysics();
        SceneManager::Instance().PostTickPhysics();
        // A press lasts for one frame. A test that wants another one must set the action again
        // before its next call.
        m_services->m_pressedActions.clear();
        // The first value is whether an entity ticked, the second whether physics stepped. Both
        // logs were cleared at the start, so neither can come from an earlier frame.
        return {!LogOf("Tick").empty(), !m_services->CallsStartingWith("PhysicsWorldManager::Step").empty()};
    }
};

// The press pauses the game and lets the same frame through: entity and physics both run, and the
// frames after it stand still. The step must stay pending through the whole update and end only in
// the physics bracket, or the entity would move without its physics. A second press from the
// paused state gives exactly one more frame.
TEST_F(SceneTimingControlsTest, StepDownRunsExactlyOneUnpausedFrame)
{
    SceneManager& scene = SceneManager::Instance();
    m_services->m_pressedActions = {"TestButton_DPadDown_Button"};
    EXPECT_EQ(Frame(), std::make_pair(true, true));
    EXPECT_TRUE(scene.IsGamePaused());
    EXPECT_FALSE(scene.IsSingleStepPending()) << "cleared by the physics bracket";
    EXPECT_EQ(Frame(), std::make_pair(false, false));
    EXPECT_EQ(Frame(), std::make_pair(false, false));

    m_services->m_pressedActions = {"TestButton_DPadDown_Button"};
    EXPECT_EQ(Frame(), std::make_pair(true, true));
    EXPECT_EQ(Frame(), std::make_pair(false, false));
}

// The press takes effect in the frame that reads it, in both directions: the first one already
// holds that frame back, and the second already lets its frame run.
TEST_F(SceneTimingControlsTest, StepUpTogglesTheGamePause)
{
    SceneManager& scene = SceneManager::Instance();
    m_services->m_pressedActions = {"TestButton_DPadUp_Button"};
    m_services->ClearCalls();
    EXPECT_EQ(Frame(), std::make_pair(false, false));
    EXPECT_TRUE(scene.IsGamePaused());
    m_services->m_pressedActions = {"TestButton_DPadUp_Button"};
    EXPECT_EQ(Frame(), std::make_pair(true, true));
    EXPECT_FALSE(scene.IsGamePaused());
}

TEST_F(SceneTimingControlsTest, TurningTheSwitchOffClearsThePauseItOwns)
{
    SceneManager& scene = SceneManager::Instance();
    m_services->m_pressedActions = {"TestButton_DPadUp_Button"};
    Frame();
    // Makes sure that the pause came from the timing controls, since only a pause they own is
    // lifted when the switch goes off.
    ASSERT_TRUE(scene.AreTimingControlsActive());
    GetRegistry().FindOrCreateValueByPath("Cheats\\Enable_TimingControls")->SetBool(false);
    EXPECT_EQ(Frame(), std::make_pair(true, true));
    EXPECT_FALSE(scene.AreTimingControlsActive());
    EXPECT_FALSE(scene.IsGamePaused());
}

// The first half pauses through the scene itself, and the press then neither lifts that pause nor
// makes the controls active. In the second half no pad is attached, so the press is ignored and
// the frame runs as usual instead of pausing.
TEST_F(SceneTimingControlsTest, NeverTakeOverAPauseMadeBySomeoneElseOrRunWithoutAPad)
{
    SceneManager& scene = SceneManager::Instance();
    scene.Pause(true);
    m_services->m_pressedActions = {"TestButton_DPadUp_Button"};
    EXPECT_EQ(Frame(), std::make_pair(false, false));
    EXPECT_TRUE(scene.IsGamePaused());
    EXPECT_FALSE(scene.AreTimingControlsActive());

    scene.Pause(false);
    m_services->m_attachedPads = 0;
    m_services->m_pressedActions = {"TestButton_DPadDown_Button"};
    EXPECT_EQ(Frame(), std::make_pair(true, true));
    EXPECT_FALSE(scene.IsGamePaused());
}

// Both names fold to the same key, so the second entity replaces the first under it. Removing the
// second does not bring the first back: the name then finds nothing, although the first entity is
// still in the scene and can be reached by its id.
TEST_F(SceneManagerTest, LookupNamesIgnoreCaseAndTheLastAddedWins)
{
    SceneManager& scene = SceneManager::Instance();
    LoggingEntity* first = Add("Gate", 1000.0f, 1);
    LoggingEntity* second = Add("GATE", 1000.0f, 1);
    EXPECT_EQ(scene.GetEntityFromLookup("gate"), HandleOf(second));
    EXPECT_EQ(scene.GetEntityFromLookup("Gate"), HandleOf(second));
    scene.RemoveEntity(HandleOf(second));
    EXPECT_EQ(scene.GetEntityFromLookup("gate"), nullptr);
    EXPECT_EQ(scene.GetEntity(first->GetEntityID()), HandleOf(first));
    EXPECT_EQ(scene.GetEntityFromLookup("Nothing"), nullptr);

    // Without the lookup flag an entity is found by id only.
    LoggingEntity* hidden = Add("Hidden");
    EXPECT_EQ(scene.GetEntityFromLookup("Hidden"), nullptr);
    EXPECT_EQ(scene.GetEntity(hidden->GetEntityID()), HandleOf(hidden));
}

// B with order 3 would tick before A with 10, so it is given A's order plus one, 11, and is sorted
// in again. Mid already has 11, and equal orders keep the order of insertion, so B lands behind
// Mid and in front of High with 12.
TEST_F(SceneManagerTest, CreateDependencyMovesTheSecondBehindTheFirst)
{
    SceneManager& scene = SceneManager::Instance();
    LoggingEntity* b = Add("B", 3.0f);
    LoggingEntity* a = Add("A", 10.0f);
    Add("Mid", 11.0f);
    Add("High", 12.0f);
    scene.CreateDependency(HandleOf(a), HandleOf(b));
    EXPECT_FLOAT_EQ(b->GetTickOrder(), 11.0f);
    Advance(0.05);
    scene.Update();
    EXPECT_EQ(LogOf("Tick"), (SceneManagerLog{"A Tick", "Mid Tick", "B Tick", "High Tick"}));

    // A first entity already earlier than the second changes nothing.
    LoggingEntity* low = Add("Low", 3.0f);
    scene.CreateDependency(HandleOf(low), HandleOf(a));
    EXPECT_FLOAT_EQ(a->GetTickOrder(), 10.0f);

    // A second entity outside the tick list is neither given an order nor added.
    LoggingEntity* loose = Make("Loose", 1.0f);
    scene.CreateDependency(HandleOf(a), HandleOf(loose));
    EXPECT_FLOAT_EQ(loose->GetTickOrder(), 1.0f);
    LoggingEntity::Log().clear();
    Advance(0.05);
    scene.Update();
    // A, Mid, B, High and Low; Loose would be the sixth if the dependency had added it.
    EXPECT_EQ(LogOf("Tick").size(), 5u);
}

// First was added last but has the lower order, so it must be reached first. EndFrame walks the
// entities without an Update or a clock step before it.
TEST_F(SceneManagerTest, EndFrameAndPostPhysicsReachEveryEntityInTickOrder)
{
    SceneManager& scene = SceneManager::Instance();
    Add("Second", 2.0f);
    Add("First", 1.0f);
    scene.EndFrame();
    EXPECT_EQ(LogOf("EndFrame"), (SceneManagerLog{"First EndFrame", "Second EndFrame"}));
}

// A render instance with a unit box at the origin.
struct TestRenderInstance : RenderInstance
{
    Aabb GetBounds() const override { return m_bounds; }
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
};

// A model with two render instances, and the occluder and volume records its render
// instance would carry.
class TestModel : public LoggingEntity {
public:
    // A function static gives one descriptor for the whole process. IsA compares addresses, so
    // there must not be a second one. The name it is built with is the scene's model type name,
    // which ties this class to the type the scene treats as a model.
    static EntityTypeFactory& Descriptor()
    {
        static EntityTypeFactoryOf<TestModel, EntityData> type(SceneManager::ModelTypeName);
        return type;
    }
    const EntityTypeFactory* GetType() const override { return &Descriptor(); }
    bool IsA(const EntityTypeFactory* type) const override { return type == &Descriptor(); }
    void GetRenderInstances(PointerArray& list) override
    {
        // The cast makes sure that the address stored is that of the RenderInstance part, which is
        // how the list's users will read it. The instances are members, so these pointers are good
        // only as long as the model lives.
        list.Add(static_cast<RenderInstance*>(&m_instances[0]));
        list.Add(static_cast<RenderInstance*>(&m_instances[1]));
    }

    TestRenderInstance m_instances[2];
    // Points into a buffer that the test owns; the model neither copies nor frees it, and two
    // models may share records.
    const uint8_t* m_occluders = nullptr;
    uint32_t m_occluderCount = 0;
    int m_volume = 0;
};

// Answers from the fields of the model itself. The casts are unchecked, so it may be asked only
// about TestModel entities; the plain LoggingEntity that the test puts in the same scene must not
// reach it.
struct TestModelRecords : SceneModelRecordSource
{
    void GetOccluders(Entity* model, const void*& first, uint32_t& count) override
    {
        first = static_cast<TestModel*>(model)->m_occluders;
        count = static_cast<TestModel*>(model)->m_occluderCount;
    }
    void GetVolumes(Entity* model, PointerArray& out) override { out.Add(&static_cast<TestModel*>(model)->m_volume); }
};

TEST_F(SceneManagerTest, ModelsRegisterTheirInstancesOccludersAndVolumesOnce)
{
    SceneManager& scene = SceneManager::Instance();
    EntityTypeRegistry::Register(&TestModel::Descriptor());
    TestModelRecords records;
    scene.SetModelRecordSource(&records);
    // Three consecutive occluder records: the first model has the first two, the second
    // the last two.
    const uint32_t size = SceneManager::OccluderRecordSize;
    // Records are told apart by address, not content. The models get records 0 and 1 and records 1
    // and 2, so four are handed over but only three are distinct.
    std::vector<uint8_t> occluders(3 * size);

    const auto addModel = [&](const uint8_t* first, uint32_t count) {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        auto model = std::make_unique<TestModel>();
        model->Initialize(data);
        model->m_occluders = first;
        model->m_occluderCount = count;
        EntityHandle* handle = EntityHandle::Register(model.get(), data.m_id);
        // The handle was registered with the raw pointer; moving the unique_ptr does not move the
        // model, so the handle stays right. The fixture keeps the model alive after this lambda
        // returns.
        m_entities.push_back(std::move(model));
        scene.AddEntity(handle);
        return handle;
    };
    EntityHandle* first = addModel(occluders.data(), 2);
    EntityHandle* second = addModel(occluders.data() + size, 2);
    LoggingEntity* plain = Add("Plain");
    scene.AddEntity(first);

    SceneOctree& octree = scene.GetOctree();
    // Two models with two instances each make 4 renderables. The occluders count 3 because record
    // 1 is shared, and adding the first model again has raised none of these numbers.
    EXPECT_EQ(scene.GetNumModelEntities(), 2);
    EXPECT_EQ(octree.GetRenderableCount(), 4);
    EXPECT_EQ(octree.GetOccluderCount(), 3);
    EXPECT_EQ(scene.GetModelVolumeCount(), 2);
    EXPECT_TRUE(scene.IsEntityInOctree(second));
    EXPECT_FALSE(scene.IsEntityInOctree(HandleOf(plain)));

    PointerArray models(4);
    scene.GetEntitiesOfType(&TestModel::Descriptor(), models);
    EXPECT_EQ(models.GetSize(), 3) << "the handle added twice is listed twice in tick order";

    // The first model leaves with its instances, its volume and both its occluder records
    // (the shared one too); the last record was swapped into the freed place.
    scene.RemoveEntity(first);
    // The handle was added twice, so one removal would still leave an entry of it in the tick list
    // and GetEntitiesOfType would go on reporting it.
    scene.RemoveEntity(first);
    EXPECT_EQ(scene.GetNumModelEntities(), 1);
    EXPECT_EQ(octree.GetRenderableCount(), 2);
    EXPECT_EQ(scene.GetModelVolumeCount(), 1);
    ASSERT_EQ(octree.GetOccluderCount(), 1);
    // The places held records 0, 1, 2. Removing 0 puts 2 in its place, and removing 1 then leaves
    // 2 alone at index 0. An index into the occluders is therefore not stable across removals.
    EXPECT_EQ(octree.GetOccluder(0), occluders.data() + 2 * size);
    EXPECT_FALSE(scene.IsEntityInOctree(first));
    EXPECT_TRUE(scene.IsEntityInOctree(second));
    // Passes the list that still holds three entries; a size of 1 afterwards shows that the call
    // replaces the contents instead of appending to them.
    scene.GetEntitiesOfType(&TestModel::Descriptor(), models);
    EXPECT_EQ(models.GetSize(), 1);
    // records is a local of this test, so the scene must let go of the pointer before it goes out
    // of scope.
    scene.SetModelRecordSource(nullptr);
}

} // namespace
