/*
 * Works out which render instances each light reaches and fills the light's four shader vectors.
 * Update first enters the light into the lighting blocks of its receivers, found by a scene query
 * when IsSpatial holds and otherwise taken from the fixed m_receivers list. Point and spot lights
 * then follow the parent their entity hangs on, and the vectors are written last from the
 * resulting state. A key-fill light runs the directional Update and adds its fill colour.
 */
#include "render/Lights.h"

#include "core/Geometry.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/RenderInstance.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"

namespace {

// Enters the light into the block of every instance reported that takes lights.
class LightingCollector : public VisibilityCollector {
public:
    explicit LightingCollector(Light& light) : m_light(light) { }
    void Add(RenderInstance* instance) override
    {
        // Null instances and those without a lighting block are passed over, so callers need not
        // filter.
        if (LightingBlock* block = instance != nullptr ? instance->GetLightingBlock() : nullptr)
            block->AddLight(&m_light);
    }

private:
    Light& m_light;
};

RenderInstance* Receiver(const Light& light, int32_t i)
{
    // The list holds untyped entries; the cast is right only while nothing but render instances is
    // put in it.
    return static_cast<RenderInstance*>(light.m_receivers[i]);
}

Vector ScaledColor(const float* color, float intensity)
{
    // The intensity goes into the colour, and w stays 1 whatever the intensity.
    return Vector(color[0] * intensity, color[1] * intensity, color[2] * intensity, 1.0f);
}

// 1 / span, or 0 for a span that gives no finite reciprocal of the right sign.
float ReciprocalOrZero(float span)
{
    return span != 0.0f ? 1.0f / span : 0.0f;
}

// A point or spot light whose entity hangs on a parent takes the parent's attachment matrix
// as its proposed matrix and commits it at once, so the light moves with the parent.
void FollowParent(const Light& light)
{
    // The handle is set by RegisterLight for point and spot lights; without it there is nothing to
    // follow.
    Entity* self = light.m_entity != nullptr ? light.m_entity->GetEntity() : nullptr;
    if (self == nullptr || !self->isAttachedToParent())
        return;
    Entity* parent = self->GetParentHandle()->GetEntity();
    // Also gives null for a parent that is gone, so one test covers both cases.
    auto* model = dynamic_cast<LightReceiverEntity*>(parent);
    if (model == nullptr)
        return;
    Matrix attached;
    // Starts from the present proposed matrix, so that one stands if GetAttachmentMatrix writes
    // nothing.
    self->GetProposedWorldMatrix(attached);
    model->GetAttachmentMatrix(light.m_entity, attached);
    self->SetProposedWorldMatrix(attached);
    // Runs SyncFromPhysics, which copies the matrix into the light now instead of after the next
    // physics step.
    self->PostTickPhysics();
}

// Every render instance of every entity of the scene that takes lights gets the light.
void LightEveryInstance(Light& light)
{
    SceneManager& scene = SceneManager::Instance();
    PointerArray instances(8);
    LightingCollector collector(light);
    for (int32_t i = 0; i < scene.GetEntityCount(); ++i) {
        EntityHandle* handle = scene.GetEntityHandleByIndex(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        if (entity == nullptr)
            continue;
        // One array serves all entities, so it is emptied for each; otherwise earlier instances
        // would be lit again.
        instances.Clear();
        entity->GetRenderInstances(instances);
        for (int32_t j = 0; j < instances.GetSize(); ++j)
            collector.Add(static_cast<RenderInstance*>(instances[j]));
    }
}

} // namespace

void PointLight::Update()
{
    if (IsSpatial()) {
        LightingCollector collector(*this);
        SceneManager::Instance().GetOctree().CollectInSphere(m_position, m_outerRadius, collector);
    } else {
        for (int32_t i = 0; i < m_receivers.GetSize(); ++i) {
            RenderInstance* instance = Receiver(*this, i);
            const Aabb bounds = instance->GetBounds();
            const Vector centre = Matrix::TransformPoint(instance->GetWorldMatrix(), bounds.m_centre);
            // The box is treated as the sphere around it: half extents (3, 4, 0) have length 5,
            // which with an outer radius of 10 reaches 15. Comparing squares, here against 225,
            // saves the root.
            const float reach = bounds.m_halfExtents.Length() + m_outerRadius;
            if (Vector::Subtract(centre, m_position).LengthSquared() <= reach * reach)
                if (LightingBlock* block = instance->GetLightingBlock())
                    block->AddLight(this);
        }
    }
    // Before the shader vectors, so that they carry the position just taken from the parent.
    FollowParent(*this);

    m_shaderVectors[0] = m_position;
    m_shaderVectors[1] = ScaledColor(m_color, m_intensity);
    m_shaderVectors[2] = Vector(m_innerRadius, 0.0f, ReciprocalOrZero(m_outerRadius - m_innerRadius), 0.0f);
    m_shaderVectors[3] = Vector::ZeroVector;
}

SpotLight::~SpotLight()
{
    delete m_view;
}

void SpotLight::Clear()
{
    Light::Clear();
    delete m_view;
    m_view = nullptr;
}

void SpotLight::Update()
{
    // The view is both the light's volume and its placement, so without one there is nothing to
    // work out.
    if (m_view == nullptr)
        return;
    // A light that casts on nothing skips the receivers but still follows its parent and fills its
    // vectors.
    if (m_castLight != CastLightNone) {
        if (IsSpatial()) {
            LightingCollector collector(*this);
            SceneManager::Instance().GetOctree().CollectVisible(*m_view, collector, false);
        } else {
            const Vector* planes = m_view->GetFrustumPlanes();
            for (int32_t i = 0; i < m_receivers.GetSize(); ++i) {
                RenderInstance* instance = Receiver(*this, i);
                const Aabb bounds = instance->GetBounds();
                // The bounds are local to the instance, so its world matrix goes along to place
                // the box against the planes.
                if (Geometry::OrientedBoxInFrustum(planes, bounds.m_centre, bounds.m_halfExtents,
                                                   instance->GetWorldMatrix()))
                    if (LightingBlock* block = instance->GetLightingBlock())
                        block->AddLight(this);
            }
        }
    }
    FollowParent(*this);

    const float nearDistance = m_view->GetNear();
    // A far distance at or before the near one (an absent FarAttenuation) fades nothing.
    const float depth = m_view->GetFar() - nearDistance;
    m_shaderVectors[0] = m_view->GetPosition();
    m_shaderVectors[1] = ScaledColor(m_color, m_intensity);
    // Near 1 and far 5 give 1 / 4 = 0.25. The cone term is negative when the falloff is the wider
    // angle, as its cosine is then the smaller.
    m_shaderVectors[2] = Vector(nearDistance, m_cosHotspot, depth > 0.0f ? 1.0f / depth : 0.0f,
                                ReciprocalOrZero(m_cosFalloff - m_cosHotspot));
    m_shaderVectors[3] = m_view->GetDirection();
}

void DirectionalLight::Update()
{
    if (m_castLight != CastLightNone) {
        if (IsSpatial()) {
            // A directional light has no position or range to query with, so the whole scene is
            // walked.
            LightEveryInstance(*this);
        } else {
            for (int32_t i = 0; i < m_receivers.GetSize(); ++i)
                if (LightingBlock* block = Receiver(*this, i)->GetLightingBlock())
                    block->AddLight(this);
        }
    }
    // Points against the matrix's look row; w is 0 because this is a direction and not a position.
    m_shaderVectors[0] = Vector::Negate(m_matrix.GetLook());
    m_shaderVectors[0].w = 0.0f;
    m_shaderVectors[1] = ScaledColor(m_color, m_intensity);
    m_shaderVectors[2] = Vector::ZeroVector;
    m_shaderVectors[3] = Vector::ZeroVector;
}

void KeyFillLight::Update()
{
    // Must run first: it writes zero into the last vector, which then takes the fill colour.
    DirectionalLight::Update();
    m_shaderVectors[3] = ScaledColor(m_fillColor, m_fillIntensity);
}
