/*
 * Measures the gap between this character and an enemy by casting a ray from centre to centre
 * against the character proxies and subtracting the distance at which it met the own proxy from
 * the one at which it met the enemy's. An AI character whose spine length is 0 takes the distance
 * stored in m_allEnemies instead, when the enemy has an entry there. The registry value
 * RenderRayCast draws the measured line.
 */
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "render/RenderCommands.h"

namespace {

constexpr float TouchingDistance = 0.00001f;

// The translation of the entity's world matrix, moved by a model's local bounds centre (not
// rotated) when asked.
Vector CentreOf(const Entity& entity, bool withBounds)
{
    Matrix world;
    Vector centre = entity.GetWorldMatrix(world).GetTranslation();
    const auto* model = dynamic_cast<const ModelEntity*>(&entity);
    if (withBounds && model != nullptr) {
        Vector boundsCentre(0.0f, 0.0f, 0.0f, 0.0f);
        Vector half;
        model->GetBoundingBox(boundsCentre, half);
        centre = Vector::Sum(centre, Vector(boundsCentre.x, boundsCentre.y, boundsCentre.z, 0.0f));
    }
    return centre;
}

} // namespace

float CharacterEntity::GetEnemyCollisionDistance(EntityHandle* enemy)
{
    // A null handle gives -1. A handle without an entity gives 0, and so does a ray that never
    // meets the enemy, so 0 alone does not prove contact.
    if (enemy == nullptr)
        return -1.0f;
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindAI && m_spineLength == 0.0f)
        if (const EnemyEntry* cached = m_allEnemies.Find(enemy))
            return cached->m_distance;
    Entity* entity = enemy->GetEntity();
    if (entity == nullptr)
        return 0.0f;
    const Vector origin = CentreOf(*this, true);
    const Vector target = CentreOf(*entity, entity->IsA(CharacterEntity::TypeDescriptor()));
    const Vector d = Vector::Subtract(target, origin);
    const float length = d.Length();
    const Vector n = Vector::Normalize(d);
    float result = 0.0f;
    float own = 0.0f;
    SceneManager& scene = GetSceneManager();
    if (scene.CastRayToEntityList(origin, n, length, "CharacterProxy")) {
        EntityHandle* self = GetHandle();
        for (;;) {
            Vector point;
            float distance = 0.0f;
            EntityHandle* hit = scene.GetNextRayHit(point, distance);
            if (hit == nullptr)
                break;
            // The own hit counts only when it is reported before the enemy's, since the loop ends
            // there: hits at 0.4 and 2.9 give 2.5, and without an own hit the result is 2.9.
            if (hit == self)
                own = distance;
            if (hit == enemy) {
                result = distance - own;
                break;
            }
        }
    }
    const RegistryValue* render = GetRegistry().FindValue("Character", "RenderRayCast");
    if (render != nullptr && render->GetBool()) {
        // Red from the own proxy's surface across the gap; yellow for the whole segment when
        // the ray starts outside the own proxy.
        RenderCommands::SetColor(255, 0, 0, 255);
        RenderCommands::DrawLine3D(Vector::Sum(origin, Vector::Scale(n, own)),
                                   Vector::Sum(origin, Vector::Scale(n, own + result)));
        if (own <= TouchingDistance) {
            RenderCommands::SetColor(255, 255, 0, 255);
            RenderCommands::DrawLine3D(origin, target);
        }
    }
    return result;
}
