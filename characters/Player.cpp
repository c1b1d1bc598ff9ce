/*
 * Connects a human, AI or script controller to its character through queued commands, script calls
 * and a smoothed look direction. Local slots, the network index counter and the command names are
 * shared by all players and restarted by ClearPlayerTables. SetDesiredLook picks a direction part
 * of the way to the requested one, and UpdateLook then moves the current look toward it over time.
 * Named commands and raw command bytes go into two separate queues.
 */
#include "characters/Player.h"

#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "script/LuaAsset.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

Player* g_localSlots[Player::LocalSlotCount] = {};
int32_t g_nextNetworkIndex = 0;
// Queues hold pointers into this table, not copies. An entry keeps its text until
// ClearPlayerTables restarts the count, after which new names overwrite it.
char g_commandNames[Player::CommandNameCapacity][Player::CommandNameSize] = {};
int32_t g_commandNameCount = 0;

// The table's entry for the name, appended when new; null when the table is full.
const char* InternCommandName(const char* name)
{
    for (int32_t i = 0; i < g_commandNameCount; ++i)
        if (std::strcmp(g_commandNames[i], name) == 0)
            return g_commandNames[i];
    // Tested after the search, so a full table still serves the names it already holds.
    if (g_commandNameCount == Player::CommandNameCapacity)
        return nullptr;
    char* entry = g_commandNames[g_commandNameCount++];
    StringCopy(entry, name, Player::CommandNameSize);
    return entry;
}

} // namespace

Player::~Player()
{
    // The slot is cleared only if it still points to this player, so another player's entry is not
    // lost.
    if (m_localSlot >= 0 && m_localSlot < LocalSlotCount && g_localSlots[m_localSlot] == this)
        g_localSlots[m_localSlot] = nullptr;
}

void Player::Initialize(int32_t kind, const char* scriptName)
{
    if (scriptName != nullptr) {
        AssetHandle asset = AssetDatabase::Instance().FindAsset(scriptName, AssetTypeTable::TypeLua);
        if (const char* className = asset != nullptr ? LuaAsset::GetName(asset) : nullptr)
            m_firstScript.Create(className);
    }
    // Each call takes a new index, even for a player initialized before, whereas a local slot
    // already held is kept.
    if (kind == KindLocalHuman || kind == KindNetworkHuman)
        m_networkIndex = g_nextNetworkIndex++;
    SetKind(kind);
    if (kind != KindLocalHuman || m_localSlot >= 0)
        return;
    // The lowest free slot wins: with 0 and 2 taken, the player gets slot 1 and joystick 1.
    for (int32_t slot = 0; slot < LocalSlotCount; ++slot) {
        if (g_localSlots[slot] == nullptr) {
            g_localSlots[slot] = this;
            m_localSlot = slot;
            m_joystickIndex = slot;
            return;
        }
    }
}

Player* Player::GetLocalPlayer(int32_t slot)
{
    return slot >= 0 && slot < LocalSlotCount ? g_localSlots[slot] : nullptr;
}

void Player::ClearPlayerTables()
{
    for (Player*& slot : g_localSlots) {
        // The player forgets its slot too, so a later Initialize can claim one again.
        if (slot != nullptr)
            slot->m_localSlot = -1;
        slot = nullptr;
    }
    g_nextNetworkIndex = 0;
    g_commandNameCount = 0;
}

bool Player::EnqueueCommand(const char* name)
{
    if (name == nullptr || std::strlen(name) >= CommandNameSize)
        return false;
    const char* interned = InternCommandName(name);
    if (interned == nullptr)
        return false;
    m_queue.push_back(interned);
    return true;
}

const char* Player::TakeNextCommand()
{
    if (m_queue.empty())
        return nullptr;
    const char* first = m_queue.front();
    // Order is not kept: taking from A, B, C, D returns A and leaves D, B, C, so D comes next.
    m_queue.front() = m_queue.back();
    m_queue.pop_back();
    return first;
}

int32_t Player::GetCommandNameCount()
{
    return g_commandNameCount;
}

void Player::SetDesiredLook(const Vector& direction, const Vector* up)
{
    const Vector worldUp(0.0f, 1.0f, 0.0f, 0.0f);
    const Vector& upVector = up != nullptr ? *up : worldUp;
    Matrix current = Matrix::Identity;
    Matrix wanted = Matrix::Identity;
    current.SetOrientation(upVector, m_currentLook);
    wanted.SetOrientation(upVector, direction);
    // At a turn rate of 0.2, a direction 90 degrees away gives a desired look 18 degrees from the
    // current one. Repeated calls do not add up until UpdateLook has moved the current look.
    const Quaternion turned = Quaternion::Slerp(m_turnRate, current.GetQuaternion(), wanted.GetQuaternion());
    Matrix result = Matrix::Identity;
    result.SetFromQuaternion(Vector(0.0f, 0.0f, 0.0f, 1.0f), turned.x, turned.y, turned.z, turned.w);
    m_desiredLook = result.GetLook();
}

void Player::UpdateLook(float dt)
{
    float* smoothed[3] = {&m_smoothedLook.x, &m_smoothedLook.y, &m_smoothedLook.z};
    const float desired[3] = {m_desiredLook.x, m_desiredLook.y, m_desiredLook.z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float constant = m_lookTimeConstants[axis];
        // With a constant of 0.065, a dt of 0.013 covers 0.2 of the remaining gap, and a dt of
        // 0.065 or more covers all of it. A constant of zero or less jumps straight to the target.
        const float step = constant > 0.0f ? std::clamp(dt, 0.0f, constant) / constant : 1.0f;
        *smoothed[axis] += (desired[axis] - *smoothed[axis]) * step;
    }
    const Vector& v = m_smoothedLook;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A smoothed vector of zero length has no direction, so the previous look stays and the
    // division is avoided.
    if (length > 0.0f)
        m_currentLook = Vector(v.x / length, v.y / length, v.z / length, 0.0f);
}

void Player::RunScriptCommand(ObjectScript* context, const char* command)
{
    ScriptManager& scripts = ScriptManager::Instance();
    // Tests the current kind, not the base kind. A scripted player without an instance in the
    // second script falls back to the first, where the passed context is not used.
    if (m_kind == KindScripted && m_secondScript.HasInstance()) {
        scripts.PushContext(context);
        scripts.CallObjectFunction(&m_secondScript, command, "");
        scripts.PopContext();
    } else if (m_firstScript.HasInstance()) {
        // Every player's command script runs in the one shared command context.
        static ObjectScript s_commandContext;
        scripts.PushContext(&s_commandContext);
        scripts.CallObjectFunction(&m_firstScript, command, "");
        scripts.PopContext();
    }
}

void Player::PushCommand(const void* command, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(command);
    // The bytes are copied, so the caller may reuse its buffer at once.
    m_commands.emplace_back(bytes, bytes + size);
}

void Player::SetName(const char* name)
{
    StringCopy(m_name, name != nullptr ? name : UnnamedName, sizeof(m_name));
}
