/*
 * Blends the view from the camera it showed when a behaviour started to the camera that is now
 * being written into it. BeginBlend captures the start, and each Update runs the modifiers, reads
 * the view as the target, mixes the two and writes the result back. A derived behaviour therefore
 * has to write its camera into the view before this Update runs. The token lets events name a
 * behaviour without carrying a pointer.
 */
#include "characters/cameras/CameraBehavior.h"

#include "core/ObjectToken.h"
#include "core/Quaternion.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/View.h"

#include <algorithm>
#include <cfloat>

namespace {

// Only the space reserved up front; the list can grow past it.
constexpr int32_t ModifierRoom = 4;

Matrix Multiply3(const Matrix& m, const Matrix& a, const Matrix& b)
{
    Matrix out;
    Matrix::Multiply(out, m, a);
    Matrix::Multiply(out, out, b);
    return out;
}

} // namespace

CameraBehavior::CameraBehavior()
{
    m_modifiers.reserve(ModifierRoom);
    m_token = ObjectTokenTable::Instance().Acquire(ObjectType::CameraBehavior, this);
}

CameraBehavior::~CameraBehavior()
{
    ObjectTokenTable::Instance().Release(m_token);
}

CameraBehavior* CameraBehavior::FromToken(uint32_t token)
{
    return ObjectTokenTable::Instance().ResolveAs<CameraBehavior>(token, ObjectType::CameraBehavior);
}

bool CameraBehavior::Initialize(View* view)
{
    m_view = view;
    m_blendFilter = SmoothedFloat(1.0f, InitialBlendTime);
    // Modifiers, the tuning entity and the kept matrices are not reset here.
    m_ignoreInputs = 0;
    m_softLockEnabled = m_softLockInRadius = m_softLockOnTarget = false;
    m_softLockedTarget = nullptr;
    return view != nullptr;
}

int32_t CameraBehavior::Start(bool restore, CameraBlendType type, float rate)
{
    (void)restore;
    BeginBlend(type, rate);
    return 1;
}

void CameraBehavior::BeginBlend(CameraBlendType type, float rate)
{
    // Without a view, the start camera and field of view of the last blend are kept.
    if (m_view != nullptr) {
        m_startFieldOfView = m_view->GetFieldOfView();
        m_blendFromMatrix = m_view->GetCameraMatrix();
    }
    m_blendType = type;
    m_blendRate = rate;
    m_blendProgress = 0.0f;
    // The rate doubles as the filter's time: 0.5 gives 0.5, while zero or less gives
    // DefaultBlendTime, 0.1. FLT_MAX leaves the filter's earlier time in place.
    const float time = rate > 0.0f ? rate : DefaultBlendTime;
    m_blendFilter.m_value = 0.0f;
    if (time != FLT_MAX)
        m_blendFilter.m_time = time;
}

float CameraBehavior::GetBlendFactor(float dt)
{
    switch (m_blendType) {
    case CameraBlendFiltered:
        return m_blendFilter.Update(1.0f, dt);
    case CameraBlendLinear:
        // Here the rate is progress per second: with rate 2 and dt 0.1, successive updates give
        // 0.2, 0.4 and so on, because Update stores the result as the new progress.
        return m_blendRate * dt + m_blendProgress;
    default:
        return 1.0f;
    }
}

void CameraBehavior::Update(float dt)
{
    // Apply must not add or remove modifiers on this behaviour, as that could invalidate the
    // loop's iterators.
    for (CameraModifier* modifier : m_modifiers)
        modifier->Apply(dt, m_view);
    Matrix target = Matrix::Identity;
    float targetFieldOfView = 0.0f;
    if (m_view != nullptr) {
        targetFieldOfView = m_view->GetFieldOfView();
        target = m_view->GetCameraMatrix();
    }
    float t = GetBlendFactor(dt);
    // At 1 or more the view is left exactly as the behaviour and modifiers wrote it.
    if (t < 1.0f) {
        if (t > BlendEnd) {
            EndBlend();
            t = 1.0f;
        }
        if (m_view != nullptr) {
            const Quaternion q = Quaternion::Slerp(t, m_blendFromMatrix.GetQuaternion(), target.GetQuaternion());
            const Vector position = Vector::Sum(Vector::Scale(m_blendFromMatrix.GetTranslation(), 1.0f - t),
                                                Vector::Scale(target.GetTranslation(), t));
            Matrix rotation;
            rotation.SetFromQuaternion(position, q.x, q.y, q.z, q.w);
            Matrix camera(rotation.GetUp(), rotation.GetLook());
            camera.SetTranslationFromVector(position);
            float fieldOfView = m_startFieldOfView + (targetFieldOfView - m_startFieldOfView) * t;
            // The ends are assigned directly, so rounding in the formula cannot leave the field of
            // view slightly off. In between, a start of 1.0, a target of 1.5 and t = 0.2 give 1.1.
            if (t <= 0.0f)
                fieldOfView = m_startFieldOfView;
            else if (t >= 1.0f)
                fieldOfView = targetFieldOfView;
            m_view->SetCameraMatrix(camera);
            m_view->SetFieldOfView(fieldOfView);
        }
    }
    m_blendProgress = t;
    if (m_view != nullptr)
        m_currentMatrix = m_view->GetCameraMatrix();
}

void CameraBehavior::Rebase(const Matrix& a, const Matrix& b)
{
    m_currentMatrix = Multiply3(m_currentMatrix, a, b);
    // The blend's start moves too, or a running blend would sweep in from the old place.
    m_blendFromMatrix = Multiply3(m_blendFromMatrix, a, b);
}

void CameraBehavior::AddModifier(CameraModifier* modifier)
{
    if (modifier != nullptr && !HasModifier(modifier))
        m_modifiers.push_back(modifier);
}

void CameraBehavior::RemoveModifier(CameraModifier* modifier)
{
    auto found = std::find(m_modifiers.begin(), m_modifiers.end(), modifier);
    if (found == m_modifiers.end())
        return;
    *found = m_modifiers.back();
    // Order is not kept: removing A from A, B, C leaves C, B, which also changes the order in
    // which Update applies them.
    m_modifiers.pop_back();
}

bool CameraBehavior::HasModifier(const CameraModifier* modifier) const
{
    return std::find(m_modifiers.begin(), m_modifiers.end(), modifier) != m_modifiers.end();
}

Entity* CameraBehavior::GetTuningEntityOfType(const EntityTypeFactory* type) const
{
    Entity* entity = m_tuningEntity != nullptr ? m_tuningEntity->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(type) ? entity : nullptr;
}
