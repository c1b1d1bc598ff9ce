#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "script/LuaObject.h"

#include <cstdint>
#include <vector>

// The controller of a character: a local or network human, the AI, or a script. It keeps a
// current kind and a base kind; scripted mode changes only the current one. The game flow
// gives players their input, commands and look (SetFactory); this base keeps what the
// characters read and write.
class Player {
public:
    static constexpr uint32_t NameSize = 64;

    enum Kind : int32_t {
        KindNone = 0,
        KindLocalHuman = 1,
        KindAI = 2,
        KindGhost = 3,
        KindNetworkHuman = 4,
        KindScripted = 5,
    };

    using Factory = Player* (*)();

    Player() = default;
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // A new player from the installed factory, else a plain Player.
    static Player* Create();
    // The maker of every new player; null restores the plain Player.
    static void SetFactory(Factory factory);

    // Sets the current and the base kind.
    void SetKind(int32_t kind)
    {
        m_kind = kind;
        m_baseKind = kind;
    }
    void SetCurrentKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetBaseKind() const { return m_baseKind; }

    // The per-frame update of the controller.
    virtual void Update(float dt) { (void)dt; }
    // Runs a command of the command script (the "Continuous" one or a state's).
    virtual void RunScriptCommand(const char* command) { (void)command; }
    // Appends a command (its queue form) to the command queue.
    virtual void PushCommand(const void* command, uint32_t size);
    int32_t GetCommandCount() const { return static_cast<int32_t>(m_commands.size()); }
    const std::vector<uint8_t>& GetCommand(int32_t i) const { return m_commands[static_cast<size_t>(i)]; }

    // The current and the desired look become the direction.
    void ResetCurrentLook(const Vector& look)
    {
        m_currentLook = look;
        m_desiredLook = look;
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
    // Copied, at most NameSize - 1 characters.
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
    char m_name[NameSize] = {};
    uint32_t m_id = 0;
    int32_t m_inputUser = 0;
    std::vector<std::vector<uint8_t>> m_commands;
};
