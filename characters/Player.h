#pragma once

#include "core/AssetReference.h"
#include "core/TokenedObject.h"
#include "core/Vector.h"
#include "script/LuaObject.h"

#include <cstdint>
#include <vector>

// The controller of a character: a local or network human, the AI, or a script. It keeps a
// current kind and a base kind; scripted mode changes only the current one. It holds the
// command script object (the first script) and the script object (the second), the command
// queue of interned names and the smoothed look.
class ObjectScript;

class Player : public TokenedObject {
public:
    static constexpr uint32_t NameSize = 32;
    static constexpr const char* UnnamedName = "<unnamed player>";

    enum Kind : int32_t {
        KindNone = 0,
        KindLocalHuman = 1,
        KindAI = 2,
        KindGhost = 3,
        KindNetworkHuman = 4,
        KindScripted = 5,
    };

    static constexpr int32_t LocalSlotCount = 4;
    static constexpr int32_t CommandNameCapacity = 64;
    static constexpr uint32_t CommandNameSize = 32;
    // The look smoother reaches its target within this time.
    static constexpr float LookTimeConstant = 0.065f;
    // The share of the way SetDesiredLook turns toward a new direction.
    static constexpr float LookFilter = 0.2f;

    Player() = default;
    // Frees the local slot.
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Kinds 1 and 4 take the next network index; kind 1 the first free local slot, which
    // becomes its joystick index (none when all four are taken). Sets both kinds. With a script
    // name, the command script object becomes an instance of the Lua asset of that name.
    void Initialize(int32_t kind, const char* scriptName = nullptr);
    int32_t GetNetworkIndex() const { return m_networkIndex; }
    int32_t GetLocalSlot() const { return m_localSlot; }
    int32_t GetJoystickIndex() const { return m_joystickIndex; }
    // The player of a local slot, or null.
    static Player* GetLocalPlayer(int32_t slot);
    // Empties the local slots, the network index counter and the command names (level start).
    static void ClearPlayerTables();

    // Appends the interned name to the command queue; false (queue unchanged) for null, a
    // name over 31 characters or a distinct name past the table's 64.
    bool EnqueueCommand(const char* name);
    int32_t GetQueuedCommandCount() const { return static_cast<int32_t>(m_queue.size()); }
    const char* GetQueuedCommand(int32_t i) const { return m_queue[static_cast<size_t>(i)]; }
    static int32_t GetCommandNameCount();
    void ClearCommandQueue() { m_queue.clear(); }
    // The first queued command, or null; Take removes it and moves the last one into its place.
    const char* PeekNextCommand() const { return m_queue.empty() ? nullptr : m_queue.front(); }
    const char* TakeNextCommand();

    // The desired look turns from the current look toward the direction by the turn rate
    // (up: the world up when null).
    void SetDesiredLook(const Vector& direction, const Vector* up);
    // Each axis of the smoothed look moves toward the desired look; the current look becomes
    // the smoothed vector normalised.
    void UpdateLook(float dt);
    const Vector& GetSmoothedLook() const { return m_smoothedLook; }
    float GetTurnRate() const { return m_turnRate; }
    void SetTurnRate(float rate) { m_turnRate = rate; }
    // The time constant of one axis of the look smoother (0 x, 1 y, 2 z).
    float GetLookTimeConstant(int32_t axis) const { return m_lookTimeConstants[axis]; }
    void SetLookTimeConstant(int32_t axis, float constant) { m_lookTimeConstants[axis] = constant; }

    // Sets the current and the base kind.
    void SetKind(int32_t kind)
    {
        m_kind = kind;
        m_baseKind = kind;
    }
    void SetCurrentKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetBaseKind() const { return m_baseKind; }

    // The per-frame update of the controller: the look smoother.
    virtual void Update(float dt) { UpdateLook(dt); }
    // Runs a command (the "Continuous" one or a state's): a script-driven player calls that
    // function of its script object with the context current; any other calls it on the
    // command script object with the shared command context current. Nothing without the
    // object.
    virtual void RunScriptCommand(ObjectScript* context, const char* command);
    // Appends a command (its queue form) to the command queue.
    virtual void PushCommand(const void* command, uint32_t size);
    int32_t GetCommandCount() const { return static_cast<int32_t>(m_commands.size()); }
    const std::vector<uint8_t>& GetCommand(int32_t i) const { return m_commands[static_cast<size_t>(i)]; }

    // The current and the desired look become the direction.
    void ResetCurrentLook(const Vector& look)
    {
        m_currentLook = look;
        m_desiredLook = look;
        m_smoothedLook = look;
    }
    const Vector& GetCurrentLook() const { return m_currentLook; }
    const Vector& GetDesiredLook() const { return m_desiredLook; }

    float GetMoving() const { return m_moving; }
    void SetMoving(float value) { m_moving = value; }

    // The player's command-script objects and the asset of the second.
    LuaObject& GetFirstScript() { return m_firstScript; }
    LuaObject& GetSecondScript() { return m_secondScript; }
    AssetHandle GetSecondScriptAsset() const { return m_secondScriptAsset; }
    void SetSecondScriptAsset(AssetHandle asset) { m_secondScriptAsset = asset; }

    const char* GetName() const { return m_name; }
    // Copied, at most NameSize - 1 characters; null gives UnnamedName.
    void SetName(const char* name);

    // The network id of the player: the machine it plays on.
    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    int32_t GetInputUser() const { return m_inputUser; }
    void SetInputUser(int32_t user) { m_inputUser = user; }

private:
    int32_t m_kind = KindNone;
    int32_t m_baseKind = KindNone;
    float m_moving = 0.0f;
    Vector m_currentLook = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector m_desiredLook = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    LuaObject m_firstScript;
    LuaObject m_secondScript;
    AssetHandle m_secondScriptAsset = nullptr;
    char m_name[NameSize] = "<unnamed player>";
    uint32_t m_id = 0;
    int32_t m_inputUser = 0;
    std::vector<std::vector<uint8_t>> m_commands;
    Vector m_smoothedLook = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_turnRate = LookFilter;
    float m_lookTimeConstants[3] = {LookTimeConstant, LookTimeConstant, LookTimeConstant};
    int32_t m_networkIndex = -1;
    int32_t m_localSlot = -1;
    int32_t m_joystickIndex = -1;
    std::vector<const char*> m_queue;
};
