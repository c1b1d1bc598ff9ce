/*
 * Exercises event channels from creation to deletion: declaring events, linking them to a parent
 * channel's events, sending, queuing, subscribing and releasing. Listeners write their names into
 * one shared log, so most tests compare that log with the expected call order. A send runs the
 * channel's own handlers, newest first, and then climbs to the parent's event. Releasing a channel
 * takes its name away at once, while its memory waits for a flush that finds nothing still
 * depending on it. The later tests change handlers and channels in the middle of a dispatch, and
 * the last ones do so from several threads.
 */
#include "engine/events/EventSystem.h"
#include "core/EntityID.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"

#include "core/CriticalSection.h"
#include "core/ScopedLock.h"
#include "platform/os/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every call it receives under its name; optional actions run inside the call.
struct Listener
{
    std::string name;
    // Points at the fixture's log, shared by its listeners, so entries from different channels end
    // up in one sequence.
    std::vector<std::string>* log;
    std::function<void()> action;

    void OnEntity(EntityHandle*)
    {
        // Logged before the action runs, so a listener that sends again or removes handlers
        // appears ahead of whatever its action causes.
        log->push_back(name);
        if (action)
            action();
    }
};

// Owns the log and the listeners and resets the event system after each test. The reset comes
// before these members are destroyed, so handlers go while the objects they point to still exist.
class EventSystemTest : public testing::Test {
protected:
    void TearDown() override { EventSystem::ResetForTests(); }

    EventSystem& System() { return EventSystem::Instance(); }

    Listener& MakeListener(const std::string& name)
    {
        // Held by pointer because handlers keep the listener's address, which must not move when
        // the vector grows.
        listeners.push_back(std::make_unique<Listener>(Listener{name, &log, {}}));
        return *listeners.back();
    }

    void Subscribe(EventChannel* channel, const char* event, Listener& listener)
    {
        channel->Subscribe(event, &listener, &Listener::OnEntity);
    }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<Listener>> listeners;
};

// A root class channel and one class below it, as entity classes define them.
struct BaseDefinition : ChannelDefinition
{
    // The base constructor has already made the channel, so events can be declared here. A null
    // parent makes this a root definition.
    BaseDefinition() : ChannelDefinition("TestBaseChannel", nullptr) { m_channel->AddEvent("Enable"); }
};
struct ClassDefinition : ChannelDefinition
{
    // "Enable" comes from the base channel; "Hit" is the class's own.
    explicit ClassDefinition(const ChannelDefinition* parent) : ChannelDefinition("TestClassChannel", parent)
    {
        m_channel->AddEvent("Hit");
    }
};

TEST_F(EventSystemTest, InstanceThenClassThenAncestorsNewestFirst)
{
    BaseDefinition base;
    ClassDefinition klass(&base);
    // The channel's name is built from the entity ID, and its parent is the channel of the class
    // definition.
    EventChannel* entity = System().CreateEntityChannel(EntityID::Dynamic(3), &klass);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->GetName(), "DynamicEntity 3");
    EXPECT_EQ(entity->GetParent(), klass.GetChannel());

    Subscribe(base.GetChannel(), "Enable", MakeListener("base"));
    // The class channel did not declare "Enable" itself. Subscribing works because the lookup
    // finds it on the base channel and gives the class channel a linked event of its own.
    Subscribe(klass.GetChannel(), "Enable", MakeListener("class A"));
    Subscribe(klass.GetChannel(), "Enable", MakeListener("class B"));
    Subscribe(entity, "Enable", MakeListener("entity A"));
    Subscribe(entity, "Enable", MakeListener("entity B"));

    entity->SendEventEntity("Enable", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"entity B", "entity A", "class B", "class A", "base"}));

    // A send on the class channel does not reach the entity's own handlers.
    log.clear();
    klass.GetChannel()->SendEventEntity("Enable", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"class B", "class A", "base"}));
}

// The base definition declares just "Enable" in its own constructor, so finding the trigger events
// shows that a root definition adds them by itself.
TEST_F(EventSystemTest, RootDefinitionsDeclareTheTriggerEvents)
{
    BaseDefinition base;
    ClassDefinition klass(&base);
    EXPECT_NE(base.GetChannel()->FindEvent("TriggerEntered"), nullptr);
    EXPECT_NE(base.GetChannel()->FindEvent("TriggerExited"), nullptr);
    // The class channel reaches them through its parent only.
    Event* linked = klass.GetChannel()->FindEvent("TriggerEntered");
    // The link is a separate event with the same name, whose parent is the base channel's event.
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetParent(), base.GetChannel()->FindEvent("TriggerEntered"));
    EXPECT_STREQ(linked->GetName(), "TriggerEntered");
}

TEST_F(EventSystemTest, LinkIsMadeOnceToTheNearestAncestorThatHadTheEvent)
{
    EventChannel* root = System().CreateChannel("Root", nullptr);
    EventChannel* middle = System().CreateChannel("Middle", root);
    EventChannel* leaf = System().CreateChannel("Leaf", middle);
    root->AddEvent("Enable");
    Subscribe(root, "Enable", MakeListener("root"));
    // This first lookup on the leaf makes the link. The middle channel has no "Enable" yet, so the
    // leaf's event is tied straight to the root's.
    Subscribe(leaf, "Enable", MakeListener("leaf"));

    // Declared on the middle channel only after the leaf linked past it.
    middle->AddEvent("Enable");
    Subscribe(middle, "Enable", MakeListener("middle"));
    leaf->SendEventEntity("Enable", nullptr);
    // "middle" is missing because the existing link is kept. Declaring order therefore matters: an
    // event added to a channel after its children have linked is passed over by them.
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "root"}));
}

// An undeclared name is quietly ignored on each path: subscribing makes no event, sending runs
// nothing, and queuing returns null and leaves the queue at zero bytes.
TEST_F(EventSystemTest, UndeclaredEventsAreNeitherSentQueuedNorSubscribed)
{
    EventChannel* channel = System().CreateChannel("Quiet", nullptr);
    Subscribe(channel, "Nope", MakeListener("nope"));
    EXPECT_EQ(channel->FindEvent("Nope"), nullptr);
    channel->SendEventEntity("Nope", nullptr);
    EXPECT_EQ(channel->QueueEvent("Nope", 16), nullptr);
    channel->QueueEventEntity("Nope", nullptr);
    EXPECT_EQ(System().GetQueuedBytes(), 0u);
    System().FlushQueuedEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventSystemTest, ChannelNamesAreUniqueUntilReleased)
{
    EventChannel* first = System().CreateChannel("Database", nullptr);
    ASSERT_NE(first, nullptr);
    first->AddEvent("SectorLoaded");
    // A second channel of the same name is refused with null, and the first keeps its events. A
    // default entity ID is refused in the same way below.
    EXPECT_EQ(System().CreateChannel("Database", nullptr), nullptr);
    EXPECT_EQ(System().FindChannel("Database"), first);
    EXPECT_NE(first->FindEvent("SectorLoaded"), nullptr);
    EXPECT_EQ(System().CreateEntityChannel(EntityID(), nullptr), nullptr);

    // The name is free at once, so a new channel can take it while the old one still waits for
    // deletion.
    System().ReleaseChannel(first);
    EXPECT_EQ(System().FindChannel("Database"), nullptr);
    EventChannel* second = System().CreateChannel("Database", nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(System().FindChannel("Database"), second);
    // The released channel stays readable until the next flush frees it.
    EXPECT_STREQ(first->GetName(), "Database");
    EXPECT_EQ(System().GetPendingDeletionCount(), 1);
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
    // Releasing null is allowed and does nothing that the test would notice.
    System().ReleaseChannel(nullptr);
}

TEST_F(EventSystemTest, DeclaringTwiceLeavesOnlyTheSecondEmptyEvent)
{
    EventChannel* channel = System().CreateChannel("Twice", nullptr);
    Event* first = channel->AddEvent("Ping");
    Subscribe(channel, "Ping", MakeListener("old"));
    // Replaces the first event instead of returning it. Its handlers are not carried over, so
    // "old" is not called, and the first pointer is used for nothing but the address comparison.
    Event* second = channel->AddEvent("Ping");
    EXPECT_NE(first, second);
    EXPECT_EQ(channel->FindEvent("Ping"), second);
    channel->SendEventEntity("Ping", nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventSystemTest, UnsubscribeMatchesObjectAndFunction)
{
    EventChannel* channel = System().CreateChannel("Subs", nullptr);
    channel->AddEvent("Ping");
    Listener& a = MakeListener("a");
    Listener& b = MakeListener("b");
    Subscribe(channel, "Ping", a);
    Subscribe(channel, "Ping", b);
    channel->Unsubscribe("Ping", &a, &Listener::OnEntity);
    // Repeated on purpose: with nothing left to match, the call must do nothing. Removing b, which
    // has the same function but another object, would be the mistake to catch.
    channel->Unsubscribe("Ping", &a, &Listener::OnEntity);
    channel->SendEventEntity("Ping", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

// Plain functions have no object to carry the log, so they reach it through this pointer. A test
// has to set it before the first send.
std::vector<std::string>* g_functionLog = nullptr;
void FunctionOne(EntityHandle*)
{
    g_functionLog->push_back("one");
}
void FunctionTwo(EntityHandle*)
{
    g_functionLog->push_back("two");
}

TEST_F(EventSystemTest, FunctionHandlersMatchByFunctionOnly)
{
    g_functionLog = &log;
    EventChannel* channel = System().CreateChannel("Functions", nullptr);
    channel->AddEvent("Ping");
    channel->Subscribe("Ping", &FunctionOne);
    channel->Subscribe("Ping", &FunctionTwo);
    channel->Subscribe("Ping", &FunctionOne);
    // The handlers stand newest first as one, two, one. The newest match is removed, which leaves
    // two, one; removing the older would have logged one, two.
    channel->Unsubscribe("Ping", &FunctionOne);
    channel->SendEventEntity("Ping", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"two", "one"}));
}

TEST_F(EventSystemTest, HandlersRemovedDuringDispatchAreSkippedAndNothingFreedIsTouched)
{
    struct Case
    {
        const char* what;
        // Which listener the first-run listener ("c") removes: a, b or c itself.
        const char* removes;
        // The names expected in the log. A removed handler that has not run yet is missing, while
        // one that removes itself has already been logged.
        std::vector<std::string> expected;
    };
    // Subscribed a, b, c: a send runs c, b, a.
    const Case cases[] = {
        {"itself", "c", {"c", "b", "a"}},
        {"the next one", "b", {"c", "a"}},
        {"a later one", "a", {"c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The previous round has released and flushed its channel, so no handler points to these
        // listeners any more.
        listeners.clear();
        EventChannel* channel = System().CreateChannel("Removal", nullptr);
        channel->AddEvent("Ping");
        Listener& a = MakeListener("a");
        Listener& b = MakeListener("b");
        Listener& self = MakeListener("c");
        Listener* victim = std::string(c.removes) == "a" ? &a : std::string(c.removes) == "b" ? &b : &self;
        // Subscribed last, "c" runs first, so the removal happens while the others are still to
        // come.
        self.action = [channel, victim] { channel->Unsubscribe("Ping", victim, &Listener::OnEntity); };
        for (Listener* l : {&a, &b, &self})
            Subscribe(channel, "Ping", *l);
        channel->SendEventEntity("Ping", nullptr);
        EXPECT_EQ(log, c.expected);
        System().ReleaseChannel(channel);
        // Frees the channel before the next round destroys the listeners and uses the name again.
        System().FlushQueuedEvents();
    }
}

// The outer dispatch stands in c with b as its next handler when b is removed. In the first case
// the nested send runs c, which removes b, then a; the outer one goes on to a: c, c, a, a. In the
// second the nested send runs c, b, a before the removal, so just the outer call to b is missing:
// c, c, b, a, a.
TEST_F(EventSystemTest, NestedDispatchRemovingTheHandlerTheOuterOneIsDueToRun)
{
    struct Case
    {
        const char* what;
        // Whether c removes b inside the nested dispatch or after it has returned; either way
        // the outer dispatch still runs and has already read b as its next handler.
        bool afterNested;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"inside the nested dispatch", false, {"c", "c", "a", "a"}},
        {"after the nested dispatch returned", true, {"c", "c", "b", "a", "a"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        log.clear();
        listeners.clear();
        EventChannel* channel = System().CreateChannel("Nested", nullptr);
        channel->AddEvent("Ping");
        Listener& a = MakeListener("a");
        Listener& b = MakeListener("b");
        Listener& c = MakeListener("c");
        // Tells the outer call of c from the nested one. Without it c would send again on each
        // call and never return.
        bool nested = false;
        // The outer dispatch runs c, which fires the event again.
        c.action = [&] {
            if (!nested) {
                nested = true;
                channel->SendEventEntity("Ping", nullptr);
                nested = false;
                // The nested dispatch is over but the outer one is not, so removing b must still
                // leave the outer walk able to continue.
                if (test.afterNested)
                    channel->Unsubscribe("Ping", &b, &Listener::OnEntity);
            } else if (!test.afterNested) {
                channel->Unsubscribe("Ping", &b, &Listener::OnEntity);
            }
        };
        for (Listener* l : {&a, &b, &c})
            Subscribe(channel, "Ping", *l);
        channel->SendEventEntity("Ping", nullptr);
        EXPECT_EQ(log, test.expected);
        System().ReleaseChannel(channel);
        System().FlushQueuedEvents();
    }
}

TEST_F(EventSystemTest, HandlerSubscribedDuringDispatchWaitsForTheNextSend)
{
    EventChannel* channel = System().CreateChannel("Late", nullptr);
    channel->AddEvent("Ping");
    Listener& late = MakeListener("late");
    Listener& first = MakeListener("first");
    // The action runs on both sends. The lookup, made with a temporary handler as the key, keeps
    // the second send from subscribing "late" twice.
    first.action = [&] {
        if (channel->FindEvent("Ping")->FindHandler(
                MemberEventHandler<Listener, EntityHandle*>(&late, &Listener::OnEntity)) == nullptr)
            Subscribe(channel, "Ping", late);
    };
    Subscribe(channel, "Ping", first);
    channel->SendEventEntity("Ping", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    log.clear();
    channel->SendEventEntity("Ping", nullptr);
    // New handlers go to the front of the list, so "late" now runs ahead of "first".
    EXPECT_EQ(log, (std::vector<std::string>{"late", "first"}));
}

TEST_F(EventSystemTest, ReleasingItsOwnChannelDuringDispatch)
{
    BaseDefinition base;
    ClassDefinition klass(&base);
    EventChannel* entity = System().CreateEntityChannel(EntityID::Dynamic(9), &klass);
    ASSERT_NE(entity, nullptr);
    Subscribe(klass.GetChannel(), "Enable", MakeListener("class"));
    Subscribe(entity, "Enable", MakeListener("entity later"));
    Listener& releaser = MakeListener("releaser");
    // Subscribed after "entity later", so the release happens while that handler is still waiting
    // its turn.
    releaser.action = [&] { System().ReleaseChannel(entity); };
    Subscribe(entity, "Enable", releaser);

    // A record of the entity's event waits in the queue when the channel goes.
    entity->QueueEventEntity("Enable", nullptr);
    entity->QueueEventEntity("Hit", nullptr);
    const uint32_t queued = System().GetQueuedBytes();
    // Two records of 160 bytes each: 128 for the arguments and 32 more.
    EXPECT_EQ(queued, 2u * (128 + 32));

    entity->SendEventEntity("Enable", nullptr);
    // The release drops the entity's remaining handler, but the dispatch still climbs to the class
    // event, which belongs to another channel.
    EXPECT_EQ(log, (std::vector<std::string>{"releaser", "class"}));
    EXPECT_EQ(System().FindChannel("DynamicEntity 9"), nullptr);

    log.clear();
    System().FlushQueuedEvents();
    // The class listener would have logged "Enable" if the queued record had fired, so an empty
    // log shows that records of a channel released before the flush are discarded.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
}

// Differs from a release before the flush: here the first of two records releases the channel
// while the flush is already firing them, and the second is still delivered, to the class event
// alone.
TEST_F(EventSystemTest, ReleasingAChannelWhileTheFlushFiresItsRecords)
{
    BaseDefinition base;
    ClassDefinition klass(&base);
    EventChannel* entity = System().CreateEntityChannel(EntityID::Dynamic(11), &klass);
    Subscribe(klass.GetChannel(), "Hit", MakeListener("class hit"));
    Listener& releaser = MakeListener("releaser");
    releaser.action = [&] { System().ReleaseChannel(entity); };
    Subscribe(entity, "Hit", releaser);

    entity->QueueEventEntity("Hit", nullptr);
    entity->QueueEventEntity("Hit", nullptr);
    System().FlushQueuedEvents();
    // The second record still fires: the local list is empty, the class event runs.
    EXPECT_EQ(log, (std::vector<std::string>{"releaser", "class hit", "class hit"}));
    // The flush that fires the records also frees the channel, after the last of them.
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
}

TEST_F(EventSystemTest, AReleasedParentOutlivesTheChannelsLinkedToIt)
{
    EventChannel* parent = System().CreateChannel("Parent", nullptr);
    parent->AddEvent("Ping");
    EventChannel* child = System().CreateChannel("Child", parent);
    // Subscribing links the child's event to the parent's, so the parent's event has to stay in
    // memory from here on.
    Subscribe(child, "Ping", MakeListener("child"));
    System().ReleaseChannel(parent);
    System().FlushQueuedEvents();
    // The flush has to keep the parent, because the send below still climbs through the child's
    // event into the parent's.
    EXPECT_EQ(System().GetPendingDeletionCount(), 1);
    child->SendEventEntity("Ping", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
    System().ReleaseChannel(child);
    // One flush is enough for both channels, although the parent could not go while the child was
    // there.
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
}

TEST_F(EventSystemTest, AReleasedParentOutlivesItsChildChannelsBeforeAnyLink)
{
    EventChannel* parent = System().CreateChannel("Parent", nullptr);
    parent->AddEvent("Ping");
    EventChannel* child = System().CreateChannel("Child", parent);
    System().ReleaseChannel(parent);
    // No event of the child has been looked up yet, so the child's parent pointer alone has to
    // keep the parent from being freed.
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 1);
    // The child still climbs to its parent; its handlers are gone, so nothing runs.
    EXPECT_EQ(child->GetParent(), parent);
    // The link is made only now, from a parent already released. An undeclared event would drop
    // the subscription, so the logged "child" shows that the parent's "Ping" can still be found.
    Subscribe(child, "Ping", MakeListener("child"));
    child->SendEventEntity("Ping", nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
    System().ReleaseChannel(child);
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
}

// Ends the process when the test body has not finished in time: a deadlocked thread could
// never be joined.
class Watchdog {
public:
    // Takes a plain pointer that the thread uses later, so the text has to outlive the watchdog,
    // as a string literal does.
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
              if (!m_done.Wait(20000)) {
                  std::fprintf(stderr, "%s: no progress for 20 s, a deadlock\n", what);
                  // Leaves without running destructors or exit handlers, which could wait on the
                  // very thread that is stuck.
                  std::_Exit(1);
              }
          })
    { }
    ~Watchdog()
    {
        // Set before the join; otherwise the thread would sleep out its 20 seconds and end a
        // process whose test had finished.
        m_done.Set();
        m_thread.join();
    }

private:
    // Declared before the thread so that it exists when the thread starts waiting on it and is
    // destroyed after the thread.
    platform::OsEvent m_done{true, false};
    std::thread m_thread;
};

// Stands for the script manager: its lock is taken before an event's when subscribing, and
// inside the handlers it runs.
struct ScriptLike
{
    CriticalSection lock;
    std::atomic<int> calls{0};
    void OnEntity(EntityHandle*)
    {
        // Taken inside a dispatch, which is the opposite order to the subscribing thread below.
        ScopedLock held(lock);
        ++calls;
    }
    void Other(EntityHandle*) { }
};

// One thread holds the script's lock and subscribes, while the other dispatches into a handler
// that wants that lock. If the dispatch kept the event locked while running handlers, each thread
// could end up waiting for the other.
TEST_F(EventSystemTest, AHandlerMayTakeALockThatIsHeldWhileSubscribing)
{
    // Created first and so destroyed last, which keeps the time limit running until the rest of
    // the test has been cleaned up.
    Watchdog watchdog("AHandlerMayTakeALockThatIsHeldWhileSubscribing");
    EventChannel* channel = System().CreateChannel("LockOrder", nullptr);
    channel->AddEvent("Ping");
    ScriptLike script;
    channel->Subscribe("Ping", &script, &ScriptLike::OnEntity);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread subscriber([&] {
        while (!stop) {
            ScopedLock held(script.lock);
            // Adds and removes a second handler of the same object, so the list keeps changing
            // under the running dispatches while OnEntity stays subscribed.
            channel->Subscribe("Ping", &script, &ScriptLike::Other);
            channel->Unsubscribe("Ping", &script, &ScriptLike::Other);
            ++rounds;
        }
    });
    // Goes on until both counts are reached, so a fast sender cannot finish before the other
    // thread has had its 2000 rounds.
    for (int sends = 0; sends < 20000 || rounds < 2000; ++sends)
        channel->SendEventEntity("Ping", nullptr);
    stop = true;
    subscriber.join();
    // OnEntity was subscribed throughout, so no send may have missed it however often the list
    // changed.
    EXPECT_GE(script.calls.load(), 20000);
}

TEST_F(EventSystemTest, ThreadsLinkingTheSameEventsShareOneEventEach)
{
    constexpr int Names = 200;
    constexpr int Threads = 4;
    EventChannel* parent = System().CreateChannel("SharedParent", nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < Names; ++i) {
        names.push_back("Event" + std::to_string(i));
        parent->AddEvent(names.back().c_str());
    }
    // Starts with no events of its own. The first lookup of each name has to create the link, and
    // that is the step the threads race for.
    EventChannel* child = System().CreateChannel("SharedChild", parent);
    // Sized before the threads start, and each thread writes to its own row, so the results need
    // no lock.
    std::vector<std::vector<Event*>> found(Threads, std::vector<Event*>(Names, nullptr));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            // Spins until the last thread has started, so the lookups overlap instead of running
            // one thread after another.
            while (ready < Threads) {
            }
            for (int i = 0; i < Names; ++i)
                found[t][(i * 7 + t * 13) % Names] = child->FindEvent(names[(i * 7 + t * 13) % Names].c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < Names; ++i) {
        // By now the link exists, so this returns the event that the threads must have agreed on.
        // A different pointer in a row would mean that two links had been made for one name.
        Event* event = child->FindEvent(names[i].c_str());
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetParent(), parent->FindEvent(names[i].c_str()));
        for (int t = 0; t < Threads; ++t)
            EXPECT_EQ(found[t][i], event) << names[i] << " on thread " << t;
    }
}

TEST_F(EventSystemTest, AChannelIsNotFreedWhileAnotherThreadDispatchesItsEvent)
{
    // The handler below waits without a limit, so a release or flush that waited for the dispatch
    // would hang the test.
    Watchdog watchdog("AChannelIsNotFreedWhileAnotherThreadDispatchesItsEvent");
    EventChannel* channel = System().CreateChannel("Busy", nullptr);
    channel->AddEvent("Ping");
    platform::OsEvent entered{true, false};
    platform::OsEvent proceed{true, false};
    Listener& blocker = MakeListener("blocker");
    Listener& second = MakeListener("second");
    blocker.action = [&] {
        entered.Set();
        proceed.Wait(platform::OsEvent::Infinite);
    };
    Subscribe(channel, "Ping", second);
    // Subscribed last so that it runs first: the dispatch is held inside it with "second" still to
    // come.
    Subscribe(channel, "Ping", blocker);
    std::thread sender([&] { channel->SendEventEntity("Ping", nullptr); });
    ASSERT_TRUE(entered.Wait(10000));
    // Called once the handler is known to be running, so the release and the flush both meet a
    // dispatch in progress on the other thread.
    System().ReleaseChannel(channel);
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 1) << "the dispatch still stands in the channel's event";
    proceed.Set();
    // The log is read after this join, when the sending thread can no longer write to it.
    sender.join();
    EXPECT_EQ(log, (std::vector<std::string>{"blocker"})) << "the release stopped the dispatch";
    // With the dispatch over, nothing stands in the channel's event any more and this flush can
    // free it.
    System().FlushQueuedEvents();
    EXPECT_EQ(System().GetPendingDeletionCount(), 0);
}

} // namespace
