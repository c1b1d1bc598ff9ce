/*
 * Runs the physics kit for the game: starts it on its own heap, builds one world, advances it in
 * fixed steps and answers ray casts against it. Initialize comes before CreateWorld, and
 * DestroyWorld before Shutdown. Step opens a simulation step and FinishStep closes it, after which
 * bodies that left the broad-phase area can be frozen. Line-of-sight rays gather in
 * CastRayBatched, are cast together by RunQueuedRayCasts, and then answer the next requests for
 * the same pairs. The world pointer is published and withdrawn under PhysicsLock, so a direct
 * query finds either a usable world or null.
 */
#include "physics/PhysicsWorldManager.h"

#include "core/HeapScope.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityHandle.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/CollisionLayers.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsBroadPhaseBorder.h"
#include "platform/physics/Body.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"

#include <cctype>
#include <cstring>
#include <new>

CriticalSection PhysicsLock;
CriticalSection BatchedRayLock;

namespace {

PhysicsWorldManager g_manager;

constexpr const char* KitHeap = "Havok";

// Kit messages are formatted and dropped: nothing is shown, logged or acted on.
void DiscardKitMessage(const char* format, va_list arguments)
{
    char buffer[PhysicsWorldManager::MessageBufferSize];
    FormatStringV(buffer, sizeof(buffer), format, arguments);
}

platform::kit::Vector4 PhysicsWorldManagerToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

Vector PhysicsWorldManagerToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

// Equal only if both texts end together: "All" against "Alley" leaves the loop at the end of
// "All", and the last comparison of '\0' with 'e' gives false. The casts to unsigned char are
// needed because tolower is undefined for negative char values.
bool PhysicsWorldManagerEqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

// The result is never null, but its world is null before CreateWorld and after DestroyWorld.
PhysicsWorldManager* GetPhysicsWorldManager()
{
    return &g_manager;
}

// The kit starts only once, while the ray storage is replaced on every call. Queued commands point
// into the old outputs, so both ray counts go back to zero along with it.
void PhysicsWorldManager::Initialize()
{
    HeapScope scope(KitHeap);
    if (!platform::kit::IsBaseSystemInitialized()) {
        // The memory system must run before the base system, which allocates from it; Shutdown
        // takes them down in the opposite order.
        platform::kit::FreeListMemorySystem::Start(m_allocator, SolverBufferSize);
        platform::kit::InitBaseSystem(&DiscardKitMessage);
    }
    delete[] m_rayCommands;
    delete[] m_rayOutputs;
    // A failed allocation leaves null here instead of throwing. CastRayBatched then casts each ray
    // at once and queues nothing.
    m_rayCommands = new (std::nothrow) platform::kit::WorldRayCastCommand[MaxQueuedRays];
    m_rayOutputs = new (std::nothrow) platform::kit::WorldRayCastOutput[MaxQueuedRays];
    m_queuedRayCount = 0;
    std::memset(static_cast<void*>(m_pairBuffers), 0, sizeof(m_pairBuffers));
    m_currentPairs = m_pairBuffers[0];
    m_previousPairs = m_pairBuffers[1];
    m_previousRayCount = 0;
}

// Expects the world to be gone already, since its objects live in the kit's memory. The ray counts
// are left alone; the null arrays are what keep CastRayBatched from using old answers.
void PhysicsWorldManager::Shutdown()
{
    delete[] m_rayCommands;
    delete[] m_rayOutputs;
    m_rayCommands = nullptr;
    m_rayOutputs = nullptr;
    platform::kit::QuitBaseSystem();
    platform::kit::FreeListMemorySystem::Stop();
}

void PhysicsWorldManager::CreateWorld()
{
    if (m_world != nullptr)
        return;
    HeapScope scope(KitHeap);
    platform::kit::WorldCinfo info;
    info.m_expectedMaxLinearVelocity = MaxLinearVelocity;
    info.SetBroadPhaseWorldSize(BroadPhaseWorldSize);
    info.m_contactRestingVelocity = ContactRestingVelocity;
    // Bodies do not fall until SetWorldGravity supplies a gravity.
    info.m_gravity = {0.0f, 0.0f, 0.0f, 0.0f};
    info.m_deactivationReferenceDistance = DeactivationReferenceDistance;
    info.SetupSolverInfo(platform::kit::SolverType::FourItersMedium);
    info.m_contactPointGeneration = platform::kit::ContactPointGeneration::RejectMany;
    // The kit itself does nothing to a body that crosses the border. The border object set below
    // collects such bodies, and FreezeEscapedBodies deals with them later.
    info.m_broadPhaseBorderBehaviour = platform::kit::BroadPhaseBorderBehaviour::DoNothing;
    // Step and FinishStep use the multithreaded step calls, which need a world of this simulation
    // type.
    info.m_simulationType = platform::kit::SimulationType::Multithreaded;
    info.m_processActionsInSingleThread = true;
    platform::kit::World* world = platform::kit::World::Create(info);

    // Readers on other threads find the world under the lock, so it is published there.
    PhysicsLock.Enter();
    m_world = world;
    // Keeps to the reference protocol while the world is being fitted out. The matching release
    // below leaves the one reference from Create, which belongs to this manager until
    // DestroyWorld.
    m_world->AddReference();
    auto* border = new PhysicsBroadPhaseBorder(m_world);
    m_world->SetBroadPhaseBorder(border);
    // The world now holds its own reference, so the creator's is dropped. The pointer kept in
    // m_broadPhaseBorder is borrowed and is valid only as long as the world; the same goes for
    // m_groupFilter below.
    border->RemoveReference();
    m_broadPhaseBorder = border;
    SetupCollisionFilter();
    m_world->SetCollisionFilter(m_groupFilter, platform::kit::UpdateCollisionFilterOnWorldMode::FullCheck,
                                platform::kit::UpdateCollectionFilterMode::ProcessShapeCollections);
    m_groupFilter->RemoveReference();
    // Unlike the border and the filter, the listener is owned by the manager, and DestroyWorld
    // deletes it.
    m_contactListener = new ContactListener();
    m_world->AddContactListener(m_contactListener);
    m_world->RemoveReference();
    PhysicsLock.Leave();

    StartJobThreads();
    // The new filter knows nothing of an earlier layer list. Forgetting the text makes
    // SetUserRaycastLayers apply the same list again instead of skipping it as unchanged.
    m_userRaycastLayers[0] = '\0';
}

void PhysicsWorldManager::StartJobThreads()
{
    HeapScope scope(KitHeap);
    m_jobWorld = m_world;
    // A second reference on behalf of the jobs, given back in StopJobThreads once the worker is
    // idle.
    m_jobWorld->AddReference();
    platform::kit::CpuJobThreadPoolCinfo poolInfo;
    poolInfo.m_numThreads = WorkerThreadCount;
    m_threadPool = platform::kit::CpuJobThreadPool::Create(poolInfo);
    platform::kit::JobQueueCinfo queueInfo;
    queueInfo.m_maxNumJobTypes = MaxJobTypes;
    m_jobQueue = new platform::kit::JobQueue(queueInfo);
    // The queue must know each kind of job before one is added: the world's step jobs here, then
    // the collision and ray cast queries. RunQueuedRayCasts depends on the last of these.
    m_world->RegisterWithJobQueue(m_jobQueue);
    platform::kit::RegisterCollisionQueryJobs(m_jobQueue);
    platform::kit::RegisterRayCastQueryJobs(m_jobQueue);
}

// Waits for the worker first, because a running job may still use the queue and the world that are
// released next. The null checks and resets make a second call harmless.
void PhysicsWorldManager::StopJobThreads()
{
    HeapScope scope(KitHeap);
    if (m_threadPool != nullptr)
        m_threadPool->WaitForCompletion();
    if (m_jobWorld != nullptr) {
        m_jobWorld->RemoveReference();
        m_jobWorld = nullptr;
    }
    delete m_jobQueue;
    m_jobQueue = nullptr;
    if (m_threadPool != nullptr) {
        m_threadPool->RemoveReference();
        m_threadPool = nullptr;
    }
    ClearContactRecords();
}

void PhysicsWorldManager::DestroyWorld()
{
    if (m_world == nullptr)
        return;
    StopJobThreads();
    // A reader takes the lock, then the world: the world is let go and forgotten under the
    // lock, so one that comes later finds none.
    PhysicsLock.Enter();
    platform::kit::World* world = m_world;
    m_world = nullptr;
    m_groupFilter = nullptr;
    m_broadPhaseBorder = nullptr;
    // The listener must leave the world before it is deleted below, or the world could call into
    // freed memory.
    world->RemoveContactListener(m_contactListener);
    world->RemoveReference();
    PhysicsLock.Leave();
    delete m_contactListener;
    m_contactListener = nullptr;
}

// Must be followed by FinishStep before the next Step. Contacts of the previous step are handed
// out first, before new jobs can record more.
void PhysicsWorldManager::Step()
{
    if (m_world == nullptr)
        return;
    DispatchRecordedContacts();
    m_world->InitMtStep(m_jobQueue, StepSeconds);
    // The main thread has nothing else to do until FinishStep: it takes the step itself, which
    // saves waking the worker and, in FinishStep, waiting for it. The worker is woken only for
    // jobs left to the workers.
    m_jobQueue->ProcessAllJobs();
    if (m_threadPool != nullptr && m_jobQueue->GetNumQueuedJobs() != 0)
        m_threadPool->ProcessAllJobs(m_jobQueue);
}

void PhysicsWorldManager::FinishStep()
{
    if (m_world == nullptr)
        return;
    m_world->FinishMtStep(m_jobQueue, m_threadPool);
}

// Turns each collected body into a fixed one, so it stays where it left the area. The list is
// emptied afterwards, so a body is handled once for each time it is reported.
void PhysicsWorldManager::FreezeEscapedBodies()
{
    if (m_broadPhaseBorder == nullptr)
        return;
    const PointerArray& escaped = m_broadPhaseBorder->GetEscapedBodies();
    for (int32_t i = 0; i < escaped.GetSize(); ++i)
        static_cast<platform::kit::RigidBody*>(escaped[i])
            ->SetMotionType(platform::kit::MotionType::Fixed, platform::kit::EntityActivation::DoActivate,
                            platform::kit::UpdateCollisionFilterOnEntityMode::FullCheck);
    m_broadPhaseBorder->ClearEscapedBodies();
}

void PhysicsWorldManager::UpdateCollisionDebugDisplay(float dt)
{
    CollisionDebugDisplay::Instance().Update(dt);
}

// Pairs with UnlockWorld on the same thread. The world must not be created or destroyed by that
// thread in between, because UnlockWorld releases whatever world m_world names at that moment.
void PhysicsWorldManager::LockWorld()
{
    PhysicsLock.Enter();
    if (m_world != nullptr)
        m_world->AddReference();
}

void PhysicsWorldManager::UnlockWorld()
{
    if (m_world != nullptr)
        m_world->RemoveReference();
    PhysicsLock.Leave();
}

void PhysicsWorldManager::SetWorldGravity(const Vector& gravity)
{
    ScopedPhysicsLock lock;
    if (lock.GetWorld() != nullptr)
        lock.GetWorld()->SetGravity(PhysicsWorldManagerToKit(gravity));
}

// Without a world the result is false and out keeps its old value.
bool PhysicsWorldManager::GetWorldGravity(Vector& out) const
{
    ScopedPhysicsLock lock;
    if (lock.GetWorld() == nullptr)
        return false;
    out = PhysicsWorldManagerToVector(lock.GetWorld()->GetGravity());
    return true;
}

void PhysicsWorldManager::SetupCollisionFilter()
{
    m_groupFilter = platform::kit::GroupFilter::Create();
    for (CollisionLayer layer = 1; layer <= CollisionLayers::LayerCount; ++layer) {
        // Bit n of the mask stands for layer n, so a mask of 8 disables layer 3. Bit 0 is not
        // looked at, as layers start at 1, and LayerCount has to stay below 32 for the shift to be
        // valid.
        const uint32_t disabled = CollisionLayers::GetDisabledLayers(layer);
        for (CollisionLayer other = 1; other <= CollisionLayers::LayerCount; ++other)
            if ((disabled & (1u << other)) != 0)
                m_groupFilter->DisableCollisionsBetween(layer, other);
    }
}

void PhysicsWorldManager::SetUserRaycastLayers(const char* layerNames)
{
    const char* text = layerNames != nullptr ? layerNames : "";
    if (std::strcmp(text, m_userRaycastLayers) == 0 && layerNames != nullptr)
        return;
    // Returns before the text is stored, so the same list still takes effect when it is passed
    // again after a filter exists.
    if (m_groupFilter == nullptr)
        return;
    // "All" counts only as the whole text, in either case. "All, Other" is searched for layer
    // names like any other list, and that search does respect case.
    const bool all = layerNames == nullptr || PhysicsWorldManagerEqualsIgnoringCase(layerNames, "All");
    char name[CollisionLayers::LayerNameSize];
    for (CollisionLayer layer = 1; layer <= CollisionLayers::LayerCount; ++layer) {
        // GetLayerName counts from 0 while the filter counts from 1, hence layer - 1. The match is
        // a plain substring, so a layer whose name is part of another listed name is enabled too.
        const bool enable = all || std::strstr(layerNames, CollisionLayers::GetLayerName(layer - 1, name)) != nullptr;
        if (enable)
            m_groupFilter->EnableCollisionsBetween(CollisionLayers::UserRaycast, layer);
        else
            m_groupFilter->DisableCollisionsBetween(CollisionLayers::UserRaycast, layer);
    }
    StringCopy(m_userRaycastLayers, text, sizeof(m_userRaycastLayers));
}

// A miss or an absent world leaves out untouched, so the caller must fill it beforehand with
// values that mean no hit.
void PhysicsWorldManager::CastRayClosest(const Vector& from, const Vector& to, int16_t layer, PhysicsRayHit& out)
{
    ScopedPhysicsLock lock;
    if (lock.GetWorld() == nullptr)
        return;
    platform::kit::WorldRayCastInput input;
    input.m_from = PhysicsWorldManagerToKit(from);
    input.m_to = PhysicsWorldManagerToKit(to);
    input.m_enableShapeCollectionFilter = false;
    // Going through uint16_t stops sign extension: a layer of -1 becomes 0x0000FFFF, not
    // 0xFFFFFFFF, and the upper half of the filter information stays zero.
    input.m_filterInfo = static_cast<uint32_t>(static_cast<uint16_t>(layer));
    platform::kit::WorldRayCastOutput hit;
    lock.GetWorld()->CastRay(input, hit);
    if (!hit.HasHit())
        return;
    out.m_fraction = hit.m_hitFraction;
    out.m_normal = PhysicsWorldManagerToVector(hit.m_normal);
    out.m_collidable = hit.m_rootCollidable;
}

namespace {

// Translates the kit's hit callback into the game's hit list. It holds only a reference, so the
// list must outlive the cast. Hits are passed on in the order the kit reports them, unsorted.
class CollectorAdapter final : public platform::kit::RayHitCollector {
public:
    explicit CollectorAdapter(RayHitListCollector& out) : m_out(out) { }
    void AddRayHit(const platform::kit::WorldRayCastOutput& hit) override
    {
        PhysicsRayHit entry;
        entry.m_fraction = hit.m_hitFraction;
        entry.m_normal = PhysicsWorldManagerToVector(hit.m_normal);
        entry.m_collidable = hit.m_rootCollidable;
        m_out.AddHit(entry);
    }

private:
    RayHitListCollector& m_out;
};

} // namespace

void PhysicsWorldManager::CastRayAll(const Vector& from, const Vector& to, int16_t layer, RayHitListCollector& out)
{
    ScopedPhysicsLock lock;
    if (lock.GetWorld() == nullptr)
        return;
    platform::kit::WorldRayCastInput input;
    input.m_from = PhysicsWorldManagerToKit(from);
    input.m_to = PhysicsWorldManagerToKit(to);
    input.m_filterInfo = static_cast<uint32_t>(static_cast<uint16_t>(layer));
    CollectorAdapter collector(out);
    lock.GetWorld()->CastRay(input, collector);
}

void* PhysicsWorldManager::GetCollidableOwner(const void* collidable) const
{
    if (collidable == nullptr)
        return nullptr;
    return static_cast<const platform::kit::Collidable*>(collidable)->GetOwner();
}

bool PhysicsWorldManager::IsPhantomCollidable(const void* collidable) const
{
    return collidable != nullptr &&
        static_cast<const platform::kit::Collidable*>(collidable)->GetType() == platform::kit::Collidable::TypePhantom;
}

// The pointer must really be a kit WorldObject, since the cast from void cannot check it. When the
// result is false, out is not written.
bool PhysicsWorldManager::GetOwnerEntityHandle(const void* physicsObject, EntityHandle*& out) const
{
    const auto* object = static_cast<const platform::kit::WorldObject*>(physicsObject);
    if (object == nullptr || !object->HasProperty(OwnerEntityProperty))
        return false;
    out = static_cast<EntityHandle*>(object->GetProperty(OwnerEntityProperty).GetPointer());
    return true;
}

namespace {

// Writes a hit's answer; a miss writes nothing.
void Answer(const platform::kit::WorldRayCastOutput& out, float& outFraction, Vector& outNormal,
            EntityHandle** outEntity)
{
    if (!out.HasHit())
        return;
    outFraction = out.m_hitFraction;
    outNormal = PhysicsWorldManagerToVector(out.m_normal);
    if (outEntity != nullptr)
        *outEntity = GetCollidableOwnerHandle(out.m_rootCollidable);
}

// Shared by the immediate and the queued cast, so a pair gets the same kind of answer whichever
// way it is served.
platform::kit::WorldRayCastInput LineOfSightRay(const Vector& from, const Vector& to)
{
    platform::kit::WorldRayCastInput input;
    input.m_from = PhysicsWorldManagerToKit(from);
    input.m_to = PhysicsWorldManagerToKit(to);
    input.m_enableShapeCollectionFilter = false;
    input.m_filterInfo = static_cast<uint32_t>(CollisionLayers::LineOfSight);
    return input;
}

} // namespace

// Looks for the pair in the last batch, answers from it or casts at once, then queues the pair for
// the next batch. For a new pair A, B the first call casts directly and queues it, say in slot 0;
// after RunQueuedRayCasts the next call reads output 0, which reflects the end points of the
// earlier request. The result is true even on a miss, so the caller must preset the fraction and
// normal to recognise one.
bool PhysicsWorldManager::CastRayBatched(const void* requester, const void* target, const Vector& from,
                                         const Vector& to, float& outFraction, Vector& outNormal,
                                         EntityHandle** outEntity)
{
    // The pointers serve only as keys and are never followed. Order matters: A looking at B is a
    // different pair from B looking at A.
    const auto same = [&](const RayPair& pair) { return pair.m_requester == requester && pair.m_target == target; };
    int32_t previous = -1;
    for (int32_t i = 0; i < m_previousRayCount && previous < 0; ++i)
        if (same(m_previousPairs[i]))
            previous = i;
    if (previous >= 0 && m_rayOutputs != nullptr) {
        Answer(m_rayOutputs[previous], outFraction, outNormal, outEntity);
    } else {
        ScopedPhysicsLock lock;
        if (lock.GetWorld() != nullptr) {
            platform::kit::WorldRayCastOutput out;
            lock.GetWorld()->CastRay(LineOfSightRay(from, to), out);
            Answer(out, outFraction, outNormal, outEntity);
        }
    }

    // With 128 rays queued, a further pair is answered but not stored, so it finds no earlier
    // answer next time and is cast directly again.
    if (m_rayCommands == nullptr || m_rayOutputs == nullptr || m_queuedRayCount >= MaxQueuedRays)
        return true;
    // A pair asked for twice in one frame takes a single slot, and the end points of the first
    // request are kept.
    for (int32_t i = 0; i < m_queuedRayCount; ++i)
        if (same(m_currentPairs[i]))
            return true;
    const int32_t n = m_queuedRayCount++;
    platform::kit::WorldRayCastCommand& command = m_rayCommands[n];
    command.m_rayInput = LineOfSightRay(from, to);
    // Only the address is stored now. The slot may still hold an answer of the last batch, which
    // stays readable until RunQueuedRayCasts resets it.
    command.m_results = &m_rayOutputs[n];
    command.m_resultsCapacity = 1;
    command.m_numResultsOut = 0;
    command.m_useCollector = false;
    command.m_stopAfterFirstHit = false;
    m_currentPairs[n] = RayPair{requester, target};
    return true;
}

// Call once per frame, after the frame's CastRayBatched requests. A second call with nothing
// queued would leave no previous answers, and every pair would be cast directly again.
void PhysicsWorldManager::RunQueuedRayCasts()
{
    if (m_queuedRayCount > 0 && m_rayCommands != nullptr && m_rayOutputs != nullptr) {
        HeapScope scope(KitHeap);
        // Clears the last batch's hits first, so a ray that hits nothing, or a run without a
        // world, reads as a miss and not as an old hit.
        for (int32_t i = 0; i < m_queuedRayCount; ++i)
            m_rayOutputs[i].Reset();
        auto* semaphore = new platform::kit::Semaphore(0, RaySemaphoreMax);
        BatchedRayLock.Enter();
        platform::kit::World* world = m_world;
        if (world != nullptr) {
            world->AddReference();
            // The rays are split into jobs of RaysPerJob: a full queue of 128 gives four jobs of
            // 32.
            world->CastRaysMt(m_rayCommands, m_queuedRayCount, m_jobQueue, m_threadPool, semaphore, RaysPerJob);
            world->RemoveReference();
        }
        BatchedRayLock.Leave();
        delete semaphore;
    }
    // Only the pair buffers trade places; there is one output array. Pair i of the previous buffer
    // therefore belongs to output i until the next run overwrites it.
    RayPair* filled = m_currentPairs;
    m_currentPairs = m_previousPairs;
    m_previousPairs = filled;
    m_previousRayCount = m_queuedRayCount;
    m_queuedRayCount = 0;
}

void PhysicsWorldManager::ResetForTests()
{
    PhysicsWorldManager& manager = g_manager;
    manager.DestroyWorld();
    manager.Shutdown();
    // DestroyWorld clears the records only when there was a world, so this covers the other case.
    ClearContactRecords();
    std::memset(manager.m_userRaycastLayers, 0, sizeof(manager.m_userRaycastLayers));
    // The pair buffers keep their contents, but with both counts at zero no entry is read.
    manager.m_queuedRayCount = 0;
    manager.m_previousRayCount = 0;
}
