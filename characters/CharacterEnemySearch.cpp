/*
 * Surveys the surroundings of a character and picks targets from what it saw. UpdateEnemySearch
 * rebuilds m_leftEnemies, m_rightEnemies and m_allEnemies, whose entries hold a cosine to the look
 * direction and a distance; the pickers walk these maps, so a choice is only as fresh as the last
 * survey. Candidates are checked again for validity when picked, as they may have changed in
 * between. Several pickers store their human and AI arguments in m_allowHumanEnemies and
 * m_allowAIEnemies, which filter the next survey. The chosen handle stays in m_targetedEnemy,
 * where the line of sight test reads it.
 */
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "core/Geometry.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "render/RenderCommands.h"

#include <cmath>

namespace {

// What the survey and the line of sight cast their rays against.
constexpr const char* SightLayers = "CharacterProxy,EnvironmentFixed,EnvironmentMovable";
constexpr const char* MainViewportName = "MainViewport";
// Pi / 360: takes a full arc in degrees straight to half of it in radians, so 90 becomes about
// 0.785, which is 45 degrees.
constexpr float HalfDegreesToRadians = 0.00872665f;
constexpr float SingleEpsilon = 1.1920929e-07f;
constexpr float DefaultInteractionRange = 3.0f;
constexpr float TouchingDistance = 0.00001f;
// A cosine no enemy has: the marker of an entry that cannot be stepped from.
constexpr float NoCosine = 2.0f;

float Dot3(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A character without a player gets KindNone, which lets callers compare kinds without a null
// test.
int32_t KindOf(const Player* player)
{
    return player != nullptr ? player->GetKind() : Player::KindNone;
}

Vector WorldTranslation(const Entity& entity)
{
    Matrix world;
    return entity.GetWorldMatrix(world).GetTranslation();
}

// The model's local bounds centre, not rotated; the zero vector without a render instance.
Vector BoundsCentre(const ModelEntity& model)
{
    Vector centre(0.0f, 0.0f, 0.0f, 0.0f);
    Vector half(0.0f, 0.0f, 0.0f, 0.0f);
    model.GetBoundingBox(centre, half);
    // With w at 0, adding this to a translation moves the point and leaves its w as it was.
    return Vector(centre.x, centre.y, centre.z, 0.0f);
}

// The translation of the model's world matrix moved by its bounds centre.
Vector CentreOf(const ModelEntity& model)
{
    return Vector::Sum(WorldTranslation(model), BoundsCentre(model));
}

float InteractionRange()
{
    const RegistryValue* value = GetRegistry().FindValue("Character", "InteractionRange");
    return value != nullptr ? value->GetFloat() : DefaultInteractionRange;
}

bool RenderRayCast()
{
    const RegistryValue* value = GetRegistry().FindValue("Character", "RenderRayCast");
    return value != nullptr && value->GetBool();
}

} // namespace

// Folds the four ID words from last to first with a hash between the steps, so the order of the
// words matters. The hash comes from the ID and not from the pointer, so a handle's ID must not
// change while it is a key.
uint32_t CharacterEntity::EnemyKeyTraits::Hash(EntityHandle* handle)
{
    if (handle == nullptr)
        return 0u;
    const uint32_t* words = handle->GetID().m_words;
    return HashInt(words[0] ^ HashInt(words[1] ^ HashInt(words[2] ^ HashInt(words[3]))));
}

bool CharacterEntity::IsValidEnemy(EntityHandle* candidate, const CharacterEntity* searcher, bool humans, bool ai)
{
    Entity* entity = candidate != nullptr ? candidate->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsEnabled())
        return false;
    const auto* enemy = dynamic_cast<const CharacterEntity*>(entity);
    const Player* player = enemy != nullptr ? enemy->m_player : nullptr;
    if (player == nullptr)
        return false;
    // An AI character that has not been activated yet is no enemy, whatever the flags say.
    if (player->GetBaseKind() == Player::KindAI && enemy->m_aiActive == 0)
        return false;
    // The flags govern local humans and AI characters only. A scripted character ignores them and
    // counts when the searcher is scripted or a local human; without a searcher it never does. A
    // network human matches none of the three cases.
    const int32_t kind = player->GetKind();
    const int32_t searcherKind = searcher != nullptr ? KindOf(searcher->m_player) : Player::KindNone;
    return (kind == Player::KindScripted &&
            (searcherKind == Player::KindScripted || searcherKind == Player::KindLocalHuman)) ||
        (humans && kind == Player::KindLocalHuman) || (ai && kind == Player::KindAI);
}

// Adds the character's own consent to being targeted to the validity rules. The survey does not
// ask for this, so the maps can hold enemies that no picker will return.
bool CharacterEntity::IsSelectable(EntityHandle* enemy, bool humans, bool ai) const
{
    if (!IsValidEnemy(enemy, this, humans, ai))
        return false;
    const auto* character = dynamic_cast<const CharacterEntity*>(enemy->GetEntity());
    return character != nullptr && character->GetAllowTargeting();
}

void CharacterEntity::UpdateEnemySearch()
{
    Matrix world;
    GetWorldMatrix(world);
    const Vector look = world.GetLook();
    const Vector right = world.GetRight();
    // An enemy must have a cosine above this one: an arc of 45 degrees allows 22.5 to each side,
    // which gives a limit of about 0.924.
    const float cosHalfArc = std::cos(m_enemySearchArc * HalfDegreesToRadians);
    const float inner2 = m_enemySearchOffset * m_enemySearchOffset;
    const float outer = m_enemySearchRange + m_enemySearchOffset;
    const float outer2 = outer * outer;

    SceneManager& scene = SceneManager::Instance();
    // Without the main viewport nothing can be tested for being on screen: every candidate
    // counts as seen, and a human's ray starts at the character like anyone else's.
    Viewport* viewport = scene.FindViewport(MainViewportName);
    const View* view = viewport != nullptr ? &viewport->GetView() : nullptr;
    const Vector* frustum = view != nullptr ? view->GetFrustumPlanes() : nullptr;

    const Vector search = m_hasSearchPosition != 0 ? m_searchPosition : world.GetTranslation();
    const int32_t kind = KindOf(m_player);
    // The ray starts at the bounds centre for everyone but a local human with a main view, whose
    // ray starts at the camera. The distance from camera to search position is then added to the
    // ray's length, so the range around the character stays covered.
    Vector origin = Vector::Sum(search, BoundsCentre(*this));
    float cameraDistance = 0.0f;
    if (kind == Player::KindLocalHuman && view != nullptr) {
        origin = view->GetPosition();
        cameraDistance = Vector::Subtract(origin, search).Length();
    }
    // The cone starts behind the search position, so that an enemy standing right at it still has
    // a direction. Distances are taken from this apex: with range 10 and offset 2 the band runs
    // from 2 to 12, which along the look direction is from the position itself to 10 ahead. An
    // offset of 0 still moves the apex back by 1.
    const float behind = m_enemySearchOffset == 0.0f ? 1.0f : m_enemySearchOffset;
    const Vector apex = Vector::Subtract(search, Vector::Scale(look, behind));

    m_leftEnemies.RemoveAll();
    m_rightEnemies.RemoveAll();
    m_allEnemies.RemoveAll();
    float best = InteractionRange();
    m_nearestInteractable = nullptr;
    EntityHandle* own = GetHandle();

    // Anything in the scene can be interactable.
    for (int32_t i = 0; i < scene.GetEntityCount(); ++i) {
        EntityHandle* handle = scene.GetEntityHandleByIndex(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        if (entity == nullptr || entity == this || !entity->IsInteractable())
            continue;
        const Vector d = Vector::Subtract(WorldTranslation(*entity), search);
        // The range is compared with the squared distance.
        if (Dot3(d, look) > 0.0f && Dot3(d, d) < best) {
            // From here on best is the squared distance of the entity found, so a later one must
            // be strictly closer; on a tie the earlier index stays.
            m_nearestInteractable = handle;
            best = Dot3(d, d);
        }
    }

    // Enemies are characters: the scene keeps their list.
    for (int32_t i = 0; i < scene.GetNumCharacterEntities(); ++i) {
        EntityHandle* handle = scene.GetCharacterEntityHandleByIndex(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        if (entity == nullptr || entity == this)
            continue;
        auto* enemy = dynamic_cast<CharacterEntity*>(entity);
        if (enemy == nullptr || !IsValidEnemy(handle, this, m_allowHumanEnemies != 0, m_allowAIEnemies != 0))
            continue;

        const Vector centre = CentreOf(*enemy);
        const Vector fromApex = Vector::Subtract(centre, apex);
        const float apexDistance2 = Dot3(fromApex, fromApex);
        if (apexDistance2 < inner2 || apexDistance2 > outer2)
            continue;
        const float cosine = Dot3(Vector::Normalize(fromApex), look);
        // Written as a negation so that a cosine that is not a number is dropped as well.
        if (!(cosine > cosHalfArc))
            continue;
        // This applies to every kind of searcher: while the main viewport exists, an AI character
        // also loses enemies that fail the test against its frustum.
        if (frustum != nullptr) {
            Vector boxCentre(0.0f, 0.0f, 0.0f, 1.0f);
            Vector halfExtents(0.0f, 0.0f, 0.0f, 0.0f);
            enemy->GetBoundingBox(boxCentre, halfExtents);
            Matrix enemyWorld;
            const Aabb box = Geometry::OrientedBoxToAabb(boxCentre, halfExtents, enemy->GetWorldMatrix(enemyWorld));
            if (!Geometry::AabbInFrustum(frustum, box))
                continue;
        }

        Vector ray = Vector::Subtract(centre, origin);
        // An enemy centred on the ray's origin, closer than about 0.00035, gives no usable
        // direction, so the look direction takes its place.
        if (Dot3(ray, ray) < SingleEpsilon)
            ray = look;
        if (!scene.CastRayToEntityList(origin, Vector::Normalize(ray), cameraDistance + m_enemySearchRange,
                                       SightLayers))
            continue;
        float ownDistance = 0.0f;
        float hitDistance = 0.0f;
        bool found = false;
        // Walks the hits until the enemy or something that hides it turns up. The result is right
        // only if the hits arrive nearest first.
        for (;;) {
            Vector point;
            EntityHandle* hit = scene.GetNextRayHit(point, hitDistance);
            if (hit == nullptr)
                break;
            // An AI character's distance starts where the ray meets its own proxy. For the other
            // kinds ownDistance stays 0, so their distance counts from the ray's origin, and their
            // own proxy is passed over below like any other character.
            if (kind == Player::KindAI && hit == own) {
                ownDistance = hitDistance;
                continue;
            }
            Entity* hitEntity = hit->GetEntity();
            if (hitEntity == enemy) {
                found = true;
                break;
            }
            // Other characters do not hide an enemy; anything else does.
            if (hitEntity == nullptr || !hitEntity->IsA(CharacterEntity::TypeDescriptor()))
                break;
        }
        if (!found)
            continue;

        // The side is judged from the search position, while the cosine was taken from the apex
        // behind it.
        const Vector toEnemy = Vector::Subtract(centre, search);
        if (RenderRayCast()) {
            const Vector u = Vector::Normalize(toEnemy);
            RenderCommands::SetColor(0, 255, 0, 255);
            RenderCommands::DrawLine3D(Vector::Sum(search, Vector::Scale(u, ownDistance)),
                                       Vector::Sum(search, Vector::Scale(u, hitDistance)));
        }
        // Each enemy goes into one side map and into m_allEnemies with the same entry. A dot
        // product of exactly 0 counts as right, so an enemy straight ahead is found there.
        const EnemyEntry entry{cosine, hitDistance - ownDistance};
        (Dot3(toEnemy, right) < 0.0f ? m_leftEnemies : m_rightEnemies).Set(handle, entry);
        m_allEnemies.Set(handle, entry);
    }
}

// Also drops a position given by SetEnemySearchPosition, so that call has to come after this one.
// The values take effect at the next UpdateEnemySearch.
void CharacterEntity::SetEnemySearchParams(float range, float offset, float arcDegrees)
{
    m_enemySearchRange = range;
    m_enemySearchOffset = offset;
    m_enemySearchArc = arcDegrees;
    m_hasSearchPosition = 0;
}

void CharacterEntity::GetEnemySearchParams(float& range, float& offset, float& arcDegrees) const
{
    range = m_enemySearchRange;
    offset = m_enemySearchOffset;
    arcDegrees = m_enemySearchArc;
}

// The position replaces the character's own translation in each survey until SetEnemySearchParams
// or Initialize clears the flag. The look direction still comes from the character.
void CharacterEntity::SetEnemySearchPosition(const Vector& position)
{
    m_hasSearchPosition = 1;
    m_searchPosition = position;
}

// Leaves the two m_allow flags alone, unlike FindTargetedEnemy. With setTarget on, finding nobody
// clears the current target.
EntityHandle* CharacterEntity::FindNearestEnemy(bool setTarget, bool humans, bool ai)
{
    float best = -1.0f;
    EntityHandle* result = nullptr;
    const bool human = KindOf(m_player) == Player::KindLocalHuman;
    m_allEnemies.ResetIterator();
    EntityHandle* handle = nullptr;
    EnemyEntry entry{};
    while (m_allEnemies.Next(&handle, &entry)) {
        // A human ranks by the proxies' distance as it is now.
        const float distance = human ? GetEnemyCollisionDistance(handle) : entry.m_distance;
        // A negative best means that nothing has been taken yet. With distances 6, 4 and 5 the
        // first is taken, 4 replaces it and 5 is refused. The distance is tested first, so
        // IsSelectable runs only for candidates that would win.
        if ((best < 0.0f || best > distance) && IsSelectable(handle, humans, ai)) {
            result = handle;
            best = distance;
        }
    }
    if (setTarget)
        m_targetedEnemy = result;
    return result;
}

// Picks the enemy nearest to the look direction, which is the one with the highest cosine, without
// regard to distance: 0.98 at 9 units beats 0.95 at 2. The flags written here stay in force for
// the next survey.
EntityHandle* CharacterEntity::FindTargetedEnemy(bool setTarget, bool humans, bool ai)
{
    m_allowHumanEnemies = humans ? 1 : 0;
    m_allowAIEnemies = ai ? 1 : 0;
    float best = -1.0f;
    EntityHandle* result = nullptr;
    m_allEnemies.ResetIterator();
    EntityHandle* handle = nullptr;
    EnemyEntry entry{};
    while (m_allEnemies.Next(&handle, &entry)) {
        if (entry.m_cosine > best && IsSelectable(handle, humans, ai)) {
            result = handle;
            best = entry.m_cosine;
        }
    }
    if (setTarget)
        m_targetedEnemy = result;
    return result;
}

EntityHandle* CharacterEntity::FindNextEnemyOnSide(EnemyMap& side, bool acceptBelow, float x, float& outDistance,
                                                   bool humans, bool ai)
{
    m_allowHumanEnemies = humans ? 1 : 0;
    m_allowAIEnemies = ai ? 1 : 0;
    // No two cosines lie further apart than 2, so this start lets the first candidate on the
    // wanted side win.
    float bestGap = 2.0f;
    outDistance = -1.0f;
    EntityHandle* result = nullptr;
    side.ResetIterator();
    EntityHandle* handle = nullptr;
    EnemyEntry entry{};
    while (side.Next(&handle, &entry)) {
        const float gap = std::fabs(entry.m_cosine - x);
        // The comparison is strict, so the enemy whose cosine was passed in as x is not returned
        // again.
        const bool onSide = acceptBelow ? entry.m_cosine < x : entry.m_cosine > x;
        if (gap < bestGap && onSide && IsSelectable(handle, humans, ai)) {
            result = handle;
            bestGap = gap;
            outDistance = entry.m_distance;
        }
    }
    return result;
}

EntityHandle* CharacterEntity::FindNextEnemyOnLeft(bool leftward, float x, float& outDistance, bool humans, bool ai)
{
    // Leftward goes further out (lower cosines) on the left, back toward the centre otherwise.
    return FindNextEnemyOnSide(m_leftEnemies, leftward, x, outDistance, humans, ai);
}

EntityHandle* CharacterEntity::FindNextEnemyOnRight(bool leftward, float x, float& outDistance, bool humans, bool ai)
{
    // Leftward comes back toward the centre (higher cosines) on the right.
    return FindNextEnemyOnSide(m_rightEnemies, !leftward, x, outDistance, humans, ai);
}

// Steps through the enemies as if they stood in a ring: across one side, over to the other, then
// round to the start. Going leftward with 0.95 and 0.8 on the left and 0.9 on the right, a target
// at 0.95 is followed by 0.8, then by 0.9 on the right, then by 0.95 again.
EntityHandle* CharacterEntity::GetNextTargetedEnemy(bool leftward, bool humans, bool ai)
{
    m_allowHumanEnemies = humans ? 1 : 0;
    m_allowAIEnemies = ai ? 1 : 0;
    // Starting cosines for entering a side: 1 is the centre and 0 the outer edge. Leftward enters
    // the right side at its edge and the left side at its centre; the other direction does the
    // reverse.
    const float lo = leftward ? 0.0f : 1.0f;
    const float hi = leftward ? 1.0f : 0.0f;
    float distance = 0.0f;
    const auto left = [&](float x) { return FindNextEnemyOnLeft(leftward, x, distance, humans, ai); };
    const auto right = [&](float x) { return FindNextEnemyOnRight(leftward, x, distance, humans, ai); };

    EntityHandle* found = nullptr;
    if (m_targetedEnemy != nullptr) {
        const EnemyEntry* entry = m_leftEnemies.Find(m_targetedEnemy);
        const bool onLeft = entry != nullptr;
        if (entry == nullptr)
            entry = m_rightEnemies.Find(m_targetedEnemy);
        // A target that the last survey did not see has no place in the ring, so the walk starts
        // again from the nearest enemy. That call also overwrites the target, with null if nobody
        // qualifies.
        if (entry == nullptr || entry->m_cosine == NoCosine)
            return FindNearestEnemy(true, humans, ai);
        const float x = entry->m_cosine;
        if (onLeft) {
            found = left(x);
            if (found == nullptr)
                found = right(lo);
            if (found == nullptr)
                found = left(hi);
        } else {
            found = right(x);
            if (found == nullptr)
                found = left(hi);
            if (found == nullptr)
                found = right(lo);
        }
    } else {
        // Going leftward, this finds the left enemy nearest the centre, as every cosine lies below
        // NoCosine. In the other direction no cosine lies above it, so the search moves on to the
        // right side.
        found = left(NoCosine);
        if (found == nullptr)
            found = right(lo);
        if (found == nullptr)
            found = left(hi);
    }
    // When the ring yields nobody, the old target stays and null is returned.
    if (found != nullptr)
        m_targetedEnemy = found;
    return found;
}

// Accepts what IsValidEnemy would accept with both flags on, but does not ask GetAllowTargeting. A
// refused handle, null included, leaves the current target in place, so this cannot be used to
// clear it.
void CharacterEntity::SetTargetedEnemy(EntityHandle* enemy)
{
    Entity* entity = enemy != nullptr ? enemy->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsEnabled())
        return;
    const auto* character = dynamic_cast<const CharacterEntity*>(entity);
    const Player* player = character != nullptr ? character->m_player : nullptr;
    if (player == nullptr || (player->GetBaseKind() == Player::KindAI && character->m_aiActive == 0))
        return;
    const int32_t kind = player->GetKind();
    const int32_t own = KindOf(m_player);
    if (kind == Player::KindLocalHuman || kind == Player::KindAI ||
        (kind == Player::KindScripted && (own == Player::KindScripted || own == Player::KindLocalHuman)))
        m_targetedEnemy = enemy;
}

EntityHandle* CharacterEntity::GetNextEnemy()
{
    EntityHandle* handle = nullptr;
    EnemyEntry entry{};
    // Continues the iterator of m_allEnemies without rewinding it. FindNearestEnemy and
    // FindTargetedEnemy move the same iterator, so calling them in the middle of a walk breaks it.
    // At the end the last cosine and distance keep their values.
    if (!m_allEnemies.Next(&handle, &entry))
        return nullptr;
    m_lastEnemyCosine = entry.m_cosine;
    m_lastEnemyDistance = entry.m_distance;
    return handle;
}

bool CharacterEntity::hasLineOfSightToTargetEnemy() const
{
    Entity* target = m_targetedEnemy != nullptr ? m_targetedEnemy->GetEntity() : nullptr;
    if (target == nullptr)
        return false;
    const Vector origin = CentreOf(*this);
    Vector end = WorldTranslation(*target);
    Vector half(0.0f, 0.0f, 0.0f, 0.0f);
    if (const auto* character = dynamic_cast<const CharacterEntity*>(target)) {
        Vector centre;
        character->GetBoundingBox(centre, half);
        end = Vector::Sum(end, BoundsCentre(*character));
    }
    const Vector toTarget = Vector::Subtract(end, origin);
    const float length = toTarget.Length();
    SceneManager& scene = SceneManager::Instance();
    if (!scene.CastRayToEntityList(origin, Vector::Normalize(toTarget), length, SightLayers))
        return false;
    EntityHandle* own = GetHandle();
    bool seen = false;
    for (;;) {
        Vector point;
        float distance = 0.0f;
        EntityHandle* hit = scene.GetNextRayHit(point, distance);
        // The verdict waits until all hits are read, so an obstacle reported after the target can
        // still refuse the sight.
        if (hit == nullptr)
            return seen;
        if (hit == own)
            continue;
        // Anything else blocks when it lies nearer than the target's centre less its half extent
        // along x: with length 10 and 0.4, a hit at 9.5 blocks and one at 9.7 does not. Unlike in
        // the survey, other characters block too.
        if (hit == m_targetedEnemy)
            seen = true;
        else if (distance < length - half.x)
            return false;
    }
}

bool CharacterEntity::getNextNavWayPoint(Vector& out)
{
    m_nextNavWaypoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    out = m_nextNavWaypoint;
    return false;
}

float CharacterEntity::GetEnemyCollisionDistance(EntityHandle* enemy)
{
    if (enemy == nullptr)
        return -1.0f;
    // The stored distance dates from the last survey and saves a ray; an enemy without an entry is
    // measured below.
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindAI && m_spineLength == 0.0f)
        if (const EnemyEntry* cached = m_allEnemies.Find(enemy))
            return cached->m_distance;
    Entity* entity = enemy->GetEntity();
    if (entity == nullptr)
        return 0.0f;
    const Vector origin = CentreOf(*this);
    const auto* character = dynamic_cast<const CharacterEntity*>(entity);
    const Vector target = character != nullptr ? CentreOf(*character) : WorldTranslation(*entity);
    const Vector d = Vector::Subtract(target, origin);
    const float length = d.Length();
    const Vector n = Vector::Normalize(d);
    float result = 0.0f;
    float own = 0.0f;
    SceneManager& scene = SceneManager::Instance();
    if (scene.CastRayToEntityList(origin, n, length, "CharacterProxy")) {
        EntityHandle* self = GetHandle();
        // Hits on other characters are passed over, so a third one standing in between does not
        // shorten the gap.
        for (;;) {
            Vector point;
            float distance = 0.0f;
            EntityHandle* hit = scene.GetNextRayHit(point, distance);
            if (hit == nullptr)
                break;
            if (hit == self)
                own = distance;
            if (hit == enemy) {
                result = distance - own;
                break;
            }
        }
    }
    if (RenderRayCast()) {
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
