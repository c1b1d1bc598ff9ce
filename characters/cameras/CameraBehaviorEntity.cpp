/*
 * Manages the main camera: it owns one behaviour per camera slot, keeps one of them current and
 * gives them all the same view. After physics the current behaviour is updated and writes its
 * camera into that view. A switch stops the old behaviour, starts the new one and announces the
 * change on the channel. A behaviour that finishes is reported by a done event, which comes back
 * to the manager and returns it to the previous slot. Scripts and the camera shake action reach
 * the manager through links that Initialize sets up and Uninitialize takes down.
 */
#include "characters/cameras/CameraBehaviorEntity.h"

#include "characters/cameras/CameraCutBehavior.h"
#include "characters/cameras/FlyCameraBehavior.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "engine/services/EngineContext.h"
#include "script/GameAction.h"
#include "script/ScriptWorldServices.h"

#include <cstdio>

namespace {

constexpr const char* ChangedEvent = "CameraBehaviorChanged";
constexpr const char* DoneEvent = "CameraBehaviorDone";
constexpr const char* MainViewportName = "MainViewport";

// Not an owner: it points to the manager initialised last and is cleared when that one is
// uninitialised or destroyed.
CameraBehaviorEntity* g_mainCamera = nullptr;
// Initialize reads only the Flight and FlightAI entries, so those factories must be set before the
// manager is initialised.
CameraBehaviorEntity::BehaviorFactory g_factories[CameraTypeCount] = {};
Vector g_regionTarget = Vector::ZeroVector;

void SetUpChannel()
{
    CameraBehaviorEntityChannel::Instance();
}

bool InRange(int32_t index)
{
    return index >= 0 && index < CameraTypeCount;
}

// The screen shake of the game's "CameraShake" action, on the main camera's record.
void ShakeMainCamera(const Vector& amplitude, const Vector& frequency, float duration)
{
    CameraBehaviorEntity* camera = CameraBehaviorEntity::GetMainCamera();
    if (camera == nullptr || camera->GetScreenShake() == nullptr)
        return;
    // Without a view, 1.0 stands in for the far distance, so the shake can still begin.
    const float farDistance = camera->GetView() != nullptr ? camera->GetView()->GetFar() : 1.0f;
    ScreenShake::Begin(amplitude, *camera->GetScreenShake(), frequency, farDistance, duration);
}

} // namespace

// What the script camera functions ask of the manager.
class CameraBehaviorEntity::ScriptLink final : public ScriptCameraManager {
public:
    // The manager owns its link through m_scriptLink, which is why a plain reference to it is
    // enough.
    explicit ScriptLink(CameraBehaviorEntity& manager) : m_manager(manager) { }

    int32_t GetCurrentBehaviorType() const override { return m_manager.GetCurrentBehavior(); }
    void SetCurrentBehavior(int32_t cameraType, bool flag, int32_t blendType, float blendTime) override
    {
        // The blend time is passed on as the rate. The base behaviour uses it as a filter time for
        // a filtered blend, but as progress per second for a linear one.
        m_manager.SetCurrentBehavior(cameraType, flag, static_cast<CameraBlendType>(blendType), blendTime);
    }
    void SetBehaviorTargets(int32_t cameraType, EntityHandle* first, EntityHandle* second) override
    {
        (void)second;
        if (CameraBehavior* behavior = m_manager.GetBehavior(cameraType))
            behavior->SetTarget(first);
    }
    void SetRegionTargetFromEntity(Entity* region) override
    {
        RegionCamera::SetTargetFromEntity(region != nullptr ? EntityHandle::Get(region->GetEntityID()) : nullptr);
    }
    void ConfigureCut(const char* cameraEntityName, float duration, bool flag, int32_t blendOutType, float blendOutTime,
                      EntityHandle* target) override
    {
        // The cast is unchecked; it holds because Initialize fills the Cut slot with a
        // CameraCutBehavior. Another class in that slot would break it.
        auto* cut = static_cast<CameraCutBehavior*>(m_manager.GetBehavior(static_cast<int32_t>(CameraType::Cut)));
        if (cut == nullptr)
            return;
        cut->Configure(cameraEntityName, duration, flag, static_cast<CameraBlendType>(blendOutType), blendOutTime);
        cut->SetLookAtEntity(target);
    }
    void SetTarget(EntityHandle* target) override { m_manager.SetTargetEntity(target); }
    bool GetCameraMatrix(Matrix& out) const override
    {
        // On false the caller's matrix is left untouched.
        if (m_manager.GetView() == nullptr)
            return false;
        out = m_manager.GetView()->GetCameraMatrix();
        return true;
    }

private:
    CameraBehaviorEntity& m_manager;
};

const ChannelDefinition* CameraBehaviorEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("CameraBehaviorEntityChannel", EntityChannel::Instance());
        // The done and changed names come from the constants also used to send and subscribe, so
        // the spelling cannot drift apart.
        for (const char* name : {"RegionCameraIndexChanged", DoneEvent, "EndCameraCut", ChangedEvent})
            definition->GetChannel()->AddEvent(name);
        return definition;
    });
}

EventChannel* CameraBehaviorEntityChannel::Get()
{
    return Instance()->GetChannel();
}

VR_ENTITY_CLASS(CameraBehaviorEntity, CameraBehaviorEntityData, "CameraBehaviorEntity", Engine, &SetUpChannel)

void CameraBehaviorEntity::SetBehaviorFactory(CameraType type, BehaviorFactory factory)
{
    // The type is used as an index without a check, so it must be one of the named slots.
    g_factories[static_cast<int32_t>(type)] = factory;
}

CameraBehaviorEntity::CameraBehaviorEntity() = default;

CameraBehaviorEntity::~CameraBehaviorEntity()
{
    // The test keeps an older manager from clearing the pointer once a newer one has taken over.
    if (g_mainCamera == this)
        g_mainCamera = nullptr;
}

const ChannelDefinition* CameraBehaviorEntity::GetChannelDefinition() const
{
    return CameraBehaviorEntityChannel::Instance();
}

CameraBehaviorEntity* CameraBehaviorEntity::CreateMainCamera()
{
    SceneManager& scene = SceneManager::Instance();
    Viewport* viewport = scene.FindViewport(MainViewportName);
    if (viewport == nullptr)
        viewport = scene.CreateViewport(MainViewportName);
    // Creating the viewport can fail too; nothing has been allocated yet, so null is returned with
    // no clean-up.
    if (viewport == nullptr)
        return nullptr;
    CameraBehaviorEntityData data;
    std::snprintf(data.m_name, sizeof(data.m_name), "%s", MainCameraName);
    DynamicEntityID::MakeDynamic(data.m_id);
    data.m_lookupFlag = 1;
    // The manager keeps this address, so the viewport must outlive it.
    data.m_view = &viewport->GetView();
    auto* manager = new CameraBehaviorEntity();
    // Initialisation comes before registration, so the scene receives a manager whose behaviours
    // and links are already in place.
    manager->Initialize(data);
    scene.AddEntity(EntityHandle::Register(manager, data.m_id));
    return manager;
}

CameraBehaviorEntity* CameraBehaviorEntity::GetMainCamera()
{
    return g_mainCamera;
}

void CameraBehaviorEntity::BuildBehavior(CameraType type, CameraBehavior* behavior, bool present)
{
    const int32_t slot = static_cast<int32_t>(type);
    // The slot takes ownership and deletes the behaviour it held before.
    m_behaviors[slot].reset(behavior);
    // The flag is independent of the pointer: Cut and Editor have behaviours but are marked not
    // present.
    m_present[slot] = present ? 1 : 0;
    if (behavior != nullptr)
        behavior->Initialize(m_view);
}

void CameraBehaviorEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks | FlagTicksPaused, true);
    m_view = static_cast<const CameraBehaviorEntityData&>(data).m_view;
    g_mainCamera = this;
    m_currentIndex = m_previousIndex = 0;
    m_current = nullptr;
    m_targetEntity = nullptr;
    // Slots that are not built below stay null, and switching to one of them returns 0.
    for (int32_t i = 0; i < CameraTypeCount; ++i) {
        m_present[i] = 0;
        m_behaviors[i].reset();
    }
    BuildBehavior(CameraType::Fixed, new FixedCameraBehavior(), true);
    BuildBehavior(CameraType::Fly, new FlyCameraBehavior(), true);
    BuildBehavior(CameraType::Cut, new CameraCutBehavior(), false);
    BuildBehavior(CameraType::Editor, new CameraBehavior(), false);
    for (CameraType flight : {CameraType::Flight, CameraType::FlightAI}) {
        const BehaviorFactory factory = g_factories[static_cast<int32_t>(flight)];
        BuildBehavior(flight, factory != nullptr ? factory() : nullptr, true);
    }
    // The two shake records exist from the start, so the shake actions always find them.
    m_perlinShake = std::make_unique<PerlinCameraShake>();
    m_screenShake = std::make_unique<ScreenShake>();
    m_phantom.Create();
    // The subscription names this object, so Uninitialize must remove it with the same event and
    // method.
    CameraBehaviorEntityChannel::Get()->Subscribe(DoneEvent, this, &CameraBehaviorEntity::OnCameraBehaviorDone);
    m_scriptLink = std::make_unique<ScriptLink>(*this);
    SetMainCameraManager(this, m_scriptLink.get());
    GameAction::SetCameraShakeHook(&ShakeMainCamera);
}

int32_t CameraBehaviorEntity::Uninitialize()
{
    // Unsubscribing comes first, so a done event sent while the behaviours shut down cannot start
    // a switch on this manager.
    CameraBehaviorEntityChannel::Get()->Unsubscribe(DoneEvent, this, &CameraBehaviorEntity::OnCameraBehaviorDone);
    // m_current does not own its behaviour, so it is cleared before the slots delete theirs.
    m_current = nullptr;
    for (std::unique_ptr<CameraBehavior>& behavior : m_behaviors) {
        if (behavior != nullptr) {
            behavior->Shutdown();
            behavior.reset();
        }
    }
    m_perlinShake.reset();
    m_screenShake.reset();
    if (g_mainCamera == this) {
        g_mainCamera = nullptr;
        GameAction::SetCameraShakeHook(nullptr);
    }
    // The link is withdrawn from the script side before it is destroyed, so no pointer to a
    // deleted link stays registered.
    SetMainCameraManager(nullptr, nullptr);
    m_scriptLink.reset();
    m_phantom.Destroy();
    return Entity::Uninitialize();
}

void CameraBehaviorEntity::Tick(float dt)
{
    (void)dt;
    // The camera itself does not advance here; that waits for PostTickPhysics.
    TickHook();
}

void CameraBehaviorEntity::TickPaused(float dt)
{
    SceneManager& scene = SceneManager::Instance();
    // A game or UI pause holds the camera still; in other paused frames the current behaviour
    // still gets its Tick.
    if (scene.IsGamePaused() || scene.IsUIPaused())
        return;
    TickHook();
    if (m_current != nullptr)
        m_current->Tick(dt);
}

void CameraBehaviorEntity::PostTickPhysics()
{
    if (m_current != nullptr)
        m_current->Update(EngineContext::Current().GetDeltaSeconds());
}

Matrix CameraBehaviorEntity::GetWorldMatrix() const
{
    return m_view != nullptr ? m_view->GetCameraMatrix() : Matrix::Identity;
}

CameraBehavior* CameraBehaviorEntity::SlotBehavior(int32_t type) const
{
    // An index out of range and an empty slot both give null, so callers need only one test.
    return InRange(type) ? m_behaviors[type].get() : nullptr;
}

CameraBehavior* CameraBehaviorEntity::GetBehavior(int32_t index) const
{
    return SlotBehavior(index);
}

bool CameraBehaviorEntity::IsBehaviorPresent(int32_t index) const
{
    return InRange(index) && m_present[index] != 0;
}

int32_t CameraBehaviorEntity::SetCurrentBehavior(int32_t index, bool restore, CameraBlendType type, float rate)
{
    // The slot is checked before anything is stopped, so a bad index leaves the running behaviour
    // untouched.
    CameraBehavior* next = SlotBehavior(index);
    if (next == nullptr)
        return 0;
    HeapScope heap(GetHeapId());
    // Nothing is current before the first switch.
    if (m_current != nullptr)
        m_current->Stop();
    const int32_t old = m_currentIndex;
    // Restarting the same slot keeps the way back. From current 2 and previous 0, a switch to 5
    // makes previous 2, and another switch to 5 leaves it at 2.
    if (index != m_currentIndex)
        m_previousIndex = m_currentIndex;
    m_currentIndex = index;
    m_current = next;
    // Index and pointer are set before Start, so anything it calls already sees the new behaviour
    // as current. The event follows once it has started.
    const int32_t result = next->Start(restore, type, rate);
    SendBehaviorChanged(old, index);
    return result;
}

int32_t CameraBehaviorEntity::RestorePreviousBehavior(bool restore, CameraBlendType type, float rate)
{
    // The slot being left becomes the previous one, so two restores in a row swap back: current 5
    // and previous 2 become 2 and 5, then 5 and 2 again.
    return SetCurrentBehavior(m_previousIndex, restore, type, rate);
}

int32_t CameraBehaviorEntity::ActivateBehavior(int32_t index)
{
    CameraBehavior* next = SlotBehavior(index);
    if (next == nullptr)
        return 0;
    HeapScope heap(GetHeapId());
    const int32_t old = m_currentIndex;
    m_currentIndex = index;
    // Unlike SetCurrentBehavior, this calls no Stop and forgets the way back: a later restore goes
    // to slot 0, the Fly camera.
    m_previousIndex = 0;
    m_current = next;
    const int32_t result = next->Start(true, CameraBlendNone, 0.0f);
    SendBehaviorChanged(old, index);
    return result;
}

void CameraBehaviorEntity::SendBehaviorChanged(int32_t previous, int32_t current)
{
    alignas(4) uint8_t block[EventBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackInt(writer, previous);
    EventArgs::PackInt(writer, current);
    CameraBehaviorEntityChannel::Get()->SendEvent(ChangedEvent, block, sizeof(block));
}

void CameraBehaviorEntity::SendBehaviorDone(const CameraBehavior* behavior, bool restore, CameraBlendType type,
                                            float rate)
{
    alignas(4) uint8_t block[EventBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    // A token of 0 stands for no behaviour. The values are packed in the order of
    // OnCameraBehaviorDone's parameters, and the two must stay in step.
    EventArgs::PackToken(writer, behavior != nullptr ? behavior->GetToken() : 0);
    EventArgs::PackInt(writer, restore ? 1 : 0);
    EventArgs::PackInt(writer, static_cast<int32_t>(type));
    EventArgs::PackFloat(writer, rate);
    CameraBehaviorEntityChannel::Get()->SendEvent(DoneEvent, block, writer.GetSize());
}

void CameraBehaviorEntity::OnCameraBehaviorDone(uint32_t behavior, int32_t restore, int32_t type, float rate)
{
    CameraBehavior* finished = CameraBehavior::FromToken(behavior);
    // A done event counts only if its sender is still current; a late one from a replaced
    // behaviour is ignored. With Cut (4) current and 2 previous, a done from Cut switches back to
    // 2.
    if (finished != nullptr && finished == SlotBehavior(m_currentIndex))
        SetCurrentBehavior(m_previousIndex, restore != 0, static_cast<CameraBlendType>(type), rate);
}

void CameraBehaviorEntity::Reset()
{
    // This restarts the current slot, so the previous index stays as it is, and the changed event
    // carries the same index twice. If the slot is empty the switch does nothing, but both shakes
    // still stop.
    SetCurrentBehavior(m_currentIndex, true, CameraBlendNone, ResetBlendRate);
    if (m_perlinShake != nullptr)
        m_perlinShake->Stop();
    if (m_screenShake != nullptr)
        m_screenShake->Stop();
}

Vector CameraBehaviorEntity::GetCameraPosition() const
{
    return GetWorldMatrix().GetTranslation();
}

Matrix CameraBehaviorEntity::GetViewMatrix() const
{
    Matrix out;
    // A rigid inverse is right only while the camera matrix holds rotation and translation without
    // scale.
    Matrix::InvertRigid(out, GetWorldMatrix());
    return out;
}

void CameraBehaviorEntity::ApplyTransform(const Matrix& a, const Matrix& b)
{
    if (m_view != nullptr) {
        Matrix camera;
        Matrix::Multiply(camera, a, b);
        m_view->SetCameraMatrix(camera);
    }
    // Only the running behaviour is rebased; the base class takes a fresh blend start from the
    // view when another one starts.
    if (m_current != nullptr)
        m_current->Rebase(a, b);
}

void CameraBehaviorEntity::IgnoreInputs(bool ignore)
{
    // Every existing behaviour gets the flag, not just the current one, so it still holds after a
    // switch.
    for (std::unique_ptr<CameraBehavior>& behavior : m_behaviors)
        if (behavior != nullptr)
            behavior->SetIgnoreInputs(ignore);
}

void CameraBehaviorEntity::EnableSoftLock(bool enable)
{
    for (std::unique_ptr<CameraBehavior>& behavior : m_behaviors)
        if (behavior != nullptr)
            behavior->SetSoftLockEnabled(enable);
}

bool CameraBehaviorEntity::IsSoftLockEnabled(int32_t type) const
{
    const CameraBehavior* behavior = SlotBehavior(type);
    return behavior != nullptr && behavior->IsSoftLockEnabled();
}

bool CameraBehaviorEntity::IsSoftLockInRadius(int32_t type) const
{
    const CameraBehavior* behavior = SlotBehavior(type);
    return behavior != nullptr && behavior->IsSoftLockInRadius();
}

bool CameraBehaviorEntity::IsSoftLockOnTarget(int32_t type) const
{
    const CameraBehavior* behavior = SlotBehavior(type);
    return behavior != nullptr && behavior->IsSoftLockOnTarget();
}

EntityHandle* CameraBehaviorEntity::GetSoftLockedTarget(int32_t type) const
{
    const CameraBehavior* behavior = SlotBehavior(type);
    return behavior != nullptr ? behavior->GetSoftLockedTarget() : nullptr;
}

void CameraBehaviorEntity::SwitchTuningEntity(int32_t type, EntityHandle* tuning)
{
    if (CameraBehavior* behavior = SlotBehavior(type))
        behavior->SetTuningEntity(tuning);
}

void CameraBehaviorEntity::GetLookAtPoint(Vector& out) const
{
    // With no current behaviour the caller's vector is left unchanged, so it should hold a usable
    // value beforehand.
    if (m_current != nullptr)
        m_current->GetLookAtPoint(out);
}

void CameraBehaviorEntity::NotifyTargetChanged()
{
    for (std::unique_ptr<CameraBehavior>& behavior : m_behaviors)
        if (behavior != nullptr)
            behavior->OnTargetChanged();
}

namespace RegionCamera {

void SetTargetFromEntity(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // A null handle, or one whose entity is gone, keeps the last target point.
    if (entity == nullptr)
        return;
    Matrix world;
    // Only the position at this moment is copied; if the entity moves later, the point does not
    // follow until this is called again.
    g_regionTarget = entity->GetWorldMatrix(world).GetTranslation();
}

const Vector& GetTargetPoint()
{
    // The reference is to the shared point, so a caller that keeps it sees later changes.
    return g_regionTarget;
}

} // namespace RegionCamera
