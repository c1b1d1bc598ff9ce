/*
 * Runs the actions that visual-script nodes name by text. Register installs Execute, which finds
 * the row of g_table whose prefix begins the node's text and calls that row's handler. The handler
 * compares the text again to pick the exact action and reads its operands from the node's ports
 * through Arguments. Results leave as calls on the sound or input service, as Registry writes, or
 * as event records on the game's or an entity's channel. The sorted table is shared state and has
 * to be prepared before the search, so both Register and Execute call SortTable.
 */
#include "script/GameAction.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/events/LuaEventArgs.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/AudioServices.h"
#include "engine/services/InputServices.h"
#include "script/VScriptNode.h"
#include "script/VScriptSystem.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows may stand in any order here, since SortTable orders them and fills in the zero lengths. No
// prefix may be the start of another, because the search stops at the first row that matches. A
// row fewer than TableSize would leave a null prefix, which strlen cannot take.
GameActionEntry g_table[GameAction::TableSize] = {
    {"CameraShake", 0, &GameAction::HandleEffectsAndRumble},
    {"ControllerRumble", 0, &GameAction::HandleEffectsAndRumble},
    {"PlaySound", 0, &GameAction::HandleEffectsAndRumble},
    {"ReverbConfig", 0, &GameAction::HandleEffectsAndRumble},
    {"Player", 0, &GameAction::HandlePlayer},
    {"Collection", 0, &GameAction::HandlePlayer},
    {"DebugPrint", 0, &GameAction::HandleGameFlow},
    {"NextChapter", 0, &GameAction::HandleGameFlow},
    {"Load", 0, &GameAction::HandleGameFlow},
    {"Save", 0, &GameAction::HandleGameFlow},
    {"WarpPlayer", 0, &GameAction::HandleWorld},
    {"ModulateColor", 0, &GameAction::HandleWorld},
    {"SwapMaterial", 0, &GameAction::HandleWorld},
    {"PlayEffect", 0, &GameAction::HandleEffects},
    {"PlayCameraEffect", 0, &GameAction::HandleEffects},
    {"TurnOffEffect", 0, &GameAction::HandleEffects},
    {"StopEffect", 0, &GameAction::HandleEffects},
    {"UpdateMixGroupVolumes", 0, &GameAction::HandleAudioAndInput},
    {"UpdateInputSensitivity", 0, &GameAction::HandleAudioAndInput},
    {"Wiimote", 0, &GameAction::HandleAudioAndInput},
    {"StopSound", 0, &GameAction::HandleAudioAndInput},
    {"Stop1Sound", 0, &GameAction::HandleAudioAndInput},
    {"PauseAllSounds", 0, &GameAction::HandleAudioAndInput},
    {"CrossFade", 0, &GameAction::HandleCrossFade},
    {"Interpolate", 0, &GameAction::HandleInterpolate},
};

// Guards the lengths as well as the order: with a length of 0 strncmp reports equality, so an
// unprepared table would match any text at the first row probed.
bool g_sorted = false;
GameAction::CameraShakeHook g_cameraShake = nullptr;

// Bytes a packed string takes: a 4-byte slot, the kept characters and the NUL, padded to 4.
uint32_t PackedStringSize(const char* text)
{
    // Adding 3 and masking rounds up to a multiple of 4: 5 characters need 4 + 5 + 1 = 10 bytes
    // and take 12, and an empty string still takes 8.
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    return (4 + std::min(length, EventArgs::MaxStringLength) + 1 + 3) & ~3u;
}

bool Is(const char* text, const char* name)
{
    return std::strcmp(text, name) == 0;
}

// Also true when the text equals the prefix, so callers test longer names before the shorter ones
// they begin with.
bool HasPrefix(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The node's ports as the action's arguments.
class Arguments {
public:
    explicit Arguments(VScriptActionNode& node) : m_node(node) { }

    int32_t Count() const { return m_node.GetPortCount(); }
    // A null port reads as a neutral value: null, false, 0, the empty string or the null id.
    // Handlers can therefore read optional ports without counting them, but a missing operand
    // looks the same as a real zero.
    void* Asset(int32_t i) const { return Port(i) != nullptr ? Port(i)->GetAsset() : nullptr; }
    bool Bool(int32_t i) const { return Port(i) != nullptr && Port(i)->GetBool(); }
    float Float(int32_t i) const { return Port(i) != nullptr ? Port(i)->GetFloat() : 0.0f; }
    int32_t Int(int32_t i) const { return Port(i) != nullptr ? Port(i)->GetInt() : 0; }
    const char* String(int32_t i) const { return Port(i) != nullptr ? Port(i)->GetString() : ""; }
    EntityID ID(int32_t i) const { return Port(i) != nullptr ? Port(i)->GetEntityID() : EntityID(); }
    // The handle of an entity-id argument; null for the null id or an id without a handle.
    EntityHandle* Handle(int32_t i) const
    {
        const EntityID id = ID(i);
        return id.IsNull() ? nullptr : VScriptFindHandle(id);
    }
    // The entity of an entity-id argument, or null.
    Entity* EntityAt(int32_t i) const
    {
        EntityHandle* handle = Handle(i);
        return handle != nullptr ? handle->GetEntity() : nullptr;
    }
    VScriptPort* Port(int32_t i) const { return m_node.GetPort(i); }

private:
    VScriptActionNode& m_node;
};

SoundManagerService* Sound()
{
    return SoundManagerService::Instance();
}

GameApplication* Game()
{
    return GameApplication::Instance();
}

EventChannel* GameChannel()
{
    GameApplication* game = Game();
    return game != nullptr ? game->GetChannel() : nullptr;
}

EntityHandle* GameHandle()
{
    GameApplication* game = Game();
    return game != nullptr ? game->GetHandle() : nullptr;
}

// Queues a record of at least the given size on the channel; the packer fills it. Nothing is
// queued without a channel or when the event is unknown there or the queue is full.
template <typename Pack> void QueueRecord(EventChannel* channel, const char* name, uint32_t size, Pack pack)
{
    if (channel == nullptr)
        return;
    // The block is reserved first, filled by the packer and committed last; without a block the
    // commit is skipped too. The packer runs before this function returns, which is why the
    // handlers' lambdas can capture their locals by reference.
    void* block = channel->QueueEvent(name, size);
    if (block == nullptr)
        return;
    EventArgsWriter writer(block, size);
    pack(writer);
    EventSystem::Instance().CommitQueuedEvent();
}

// Queues {the game's handle} on the game channel.
void QueueGameEvent(const char* name)
{
    if (EventChannel* channel = GameChannel())
        channel->QueueEventEntity(name, GameHandle());
}

// The play parameters of a sound action: defaults, the entity's position and id when given,
// then the volume, iterations, Radius, OuterRadius and DopplerLevel from the first argument.
SoundPlayParams PlayParams(const Arguments& args, int32_t entityArg, int32_t first)
{
    SoundPlayParams params;
    if (Entity* entity = args.EntityAt(entityArg)) {
        params.m_position = entity->GetPosition();
        params.m_entityID = entity->GetEntityID();
    }
    // The five values sit in consecutive ports: with first = 2, volume is port 2, iterations 3,
    // Radius 4, OuterRadius 5 and DopplerLevel 6.
    params.m_volume = args.Float(first);
    params.m_iterations = args.Int(first + 1);
    params.m_radius = args.Float(first + 2);
    params.m_outerRadius = args.Float(first + 3);
    params.m_dopplerLevel = args.Float(first + 4);
    return params;
}

// Sets an existing Registry value; a missing one is skipped.
RegistryValue* ExistingValue(const char* path)
{
    return GetRegistry().GetHandle(path);
}

void SetRegistryString(const char* path, const char* text)
{
    if (RegistryValue* value = ExistingValue(path))
        value->SetString(text);
}

void SetRegistryInt(const char* path, int32_t number)
{
    if (RegistryValue* value = ExistingValue(path))
        value->SetInt(number);
}

// Sends "Invoke" {entity, "KillNPC_Play"} at once on the entity's channel.
void InvokeKill(Entity* entity, EntityHandle* handle)
{
    if (entity != nullptr && entity->GetChannel() != nullptr)
        entity->GetChannel()->SendEventEntityString("Invoke", handle, "KillNPC_Play");
}

// Fades every asset of a sound-group entity out; false when the entity is not one.
bool FadeOutGroup(SoundManagerService* sound, Entity* entity, float time)
{
    void* const* assets = nullptr;
    int32_t count = 0;
    // The result tells whether the entity is a sound group, not whether something faded: a group
    // with no assets still returns true, and the cross-fade then goes on to its second sound.
    if (entity == nullptr || !sound->GetSoundGroupAssets(entity, assets, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        sound->FadeOutAsset(assets[i], time);
    return true;
}

} // namespace

void GameAction::SortTable()
{
    if (g_sorted)
        return;
    g_sorted = true;
    for (GameActionEntry& entry : g_table)
        entry.m_prefixLength = static_cast<int32_t>(std::strlen(entry.m_prefix));
    // This byte order has to agree with the strncmp in Execute; under another order, such as one
    // that ignores case, the binary search would miss rows.
    std::sort(std::begin(g_table), std::end(g_table), [](const GameActionEntry& a, const GameActionEntry& b) {
        return std::strcmp(a.m_prefix, b.m_prefix) < 0;
    });
}

void GameAction::Register()
{
    SortTable();
    VScriptSystem::Instance().SetActionHandler(&GameAction::Execute);
}

void GameAction::Execute(VScriptActionNode& node, bool flag)
{
    (void)flag;
    // Covers a call made without Register; once the table is sorted this costs one flag test.
    SortTable();
    const char* text = node.GetActionName();
    int32_t lo = 0;
    int32_t hi = TableSize - 1;
    // Comparing just the prefix's length lets one row serve many texts. For "StopSoundEvent" the
    // range 0 to 24 is probed at 12, "PlaySound", which sorts lower, so lo becomes 13; the next
    // probe, 18, is "StopSound", whose 9 characters match, and HandleAudioAndInput gets the node.
    // When lo passes hi no row fits.
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const GameActionEntry& entry = g_table[mid];
        const int32_t order = std::strncmp(text, entry.m_prefix, static_cast<size_t>(entry.m_prefixLength));
        if (order > 0) {
            lo = mid + 1;
        } else if (order < 0) {
            hi = mid - 1;
        } else {
            entry.m_handler(node);
            return;
        }
    }
}

const char* GameAction::GetPrefix(int32_t i)
{
    return i >= 0 && i < TableSize ? g_table[i].m_prefix : nullptr;
}

void GameAction::SetCameraShakeHook(CameraShakeHook hook)
{
    g_cameraShake = hook;
}

GameAction::CameraShakeHook GameAction::GetCameraShakeHook()
{
    return g_cameraShake;
}

void GameAction::HandleEffectsAndRumble(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    if (Is(text, "CameraShake")) {
        // These defaults hold unless the node has exactly 3 ports; with another count the ports
        // are ignored altogether.
        float a = 1.0f;
        float b = 1.0f;
        float duration = 2.0f;
        if (args.Count() == 3) {
            a = args.Float(0);
            b = args.Float(1);
            duration = args.Float(2);
        }
        // With a = 0.5 the amplitude is (1, 1, 1), and with b = 0.5 the frequency is (1, 0.5, 1):
        // y gets half the frequency of x and z. Without an installed hook the action does nothing.
        if (g_cameraShake != nullptr)
            g_cameraShake(Vector(2.0f * a, 2.0f * a, 2.0f * a, 0.0f), Vector(2.0f * b, 1.0f * b, 2.0f * b, 0.0f),
                          duration);
    } else if (Is(text, "ControllerRumble")) {
        float strength = 1.0f;
        float duration = 1.0f;
        if (args.Count() == 2) {
            strength = args.Float(0);
            duration = args.Float(1);
        }
        if (InputManagerService* input = InputManagerService::Instance())
            input->StartForceEffect(InputManagerService::DeviceKindPad, 0, 0, strength, duration);
    } else if (Is(text, "PlaySound")) {
        // Two layouts exist: 7 ports are entity, asset and the five play values, while 8 ports
        // insert an event name at port 2 and so move the play values to ports 3 to 7. Any other
        // count plays nothing.
        if (args.Count() != 7 && args.Count() != 8)
            return;
        void* asset = args.Asset(1);
        SoundManagerService* sound = Sound();
        if (asset == nullptr || sound == nullptr)
            return;
        const bool named = args.Count() == 8;
        SoundPlayParams params = PlayParams(args, 0, named ? 3 : 2);
        if (named)
            params.m_eventName = args.String(2);
        sound->Play(params, asset);
    } else if (Is(text, "ReverbConfig")) {
        // The ports are read without a count check, so an absent one sets its field to 0 rather
        // than leaving the initial value.
        SoundReverbSetting setting;
        setting.m_envDiffusion = args.Float(0);
        setting.m_room = args.Int(1);
        setting.m_decayTime = args.Float(2);
        setting.m_reflections = args.Int(3);
        setting.m_reverbDelay = args.Float(4);
        setting.m_modDepth = args.Float(5);
        if (SoundManagerService* sound = Sound())
            sound->ApplyReverbConfig(setting);
    }
}

void GameAction::HandlePlayer(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    if (Is(text, "PlayerUpgradeUnlocked") || Is(text, "PlayerSendCustomEvent") || Is(text, "PlayerExpUpdate")) {
        const bool upgrade = Is(text, "PlayerUpgradeUnlocked");
        const bool custom = Is(text, "PlayerSendCustomEvent");
        if ((upgrade && args.Count() != 1) || (custom && args.Count() != 2))
            return;
        // The player is looked up anew for each action; while "Player1" has no entity there is no
        // channel to use and the action is dropped.
        EntityHandle* player = SceneManager::Instance().GetEntityFromLookup("Player1");
        Entity* entity = player != nullptr ? player->GetEntity() : nullptr;
        if (entity == nullptr)
            return;
        EventChannel* channel = entity->GetChannel();
        if (upgrade) {
            const char* name = args.String(0);
            QueueRecord(channel, "PlayerUpgradeUnlocked", RecordSize,
                        [&](EventArgsWriter& w) { EventArgs::PackEntityString(w, player, name); });
        } else if (custom) {
            const char* name = args.String(0);
            const int32_t value = args.Int(1);
            QueueRecord(channel, "CustomEvent", RecordSize, [&](EventArgsWriter& w) {
                EventArgs::PackPointer(w, player);
                EventArgs::PackString(w, name);
                EventArgs::PackInt(w, value);
            });
        } else if (channel != nullptr) {
            channel->QueueEventEntity("PlayerExpUpdate", player);
        }
    } else if (Is(text, "CollectionUpdated") || Is(text, "CollectionCompleted")) {
        // Port 0 is the entity and port 1 the description in both forms. Points is port 4 for an
        // update, after Current and Total, but port 2 for a completion, which leaves Current and
        // Total as they were.
        const bool updated = Is(text, "CollectionUpdated");
        SetRegistryString("\\Shared_UI_Data\\Collections\\Description", args.String(1));
        if (updated) {
            SetRegistryInt("\\Shared_UI_Data\\Collections\\Current", args.Int(2));
            SetRegistryInt("\\Shared_UI_Data\\Collections\\Total", args.Int(3));
            SetRegistryInt("\\Shared_UI_Data\\Collections\\Points", args.Int(4));
        } else {
            SetRegistryInt("\\Shared_UI_Data\\Collections\\Points", args.Int(2));
        }
        // Comes after the Registry writes because the event is sent at once, and its receivers
        // could read those values.
        InvokeKill(args.EntityAt(0), args.Handle(0));
    }
}

void GameAction::HandleGameFlow(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    if (Is(text, "DebugPrintString") || Is(text, "DebugPrintInt") || Is(text, "DebugPrintFloat") ||
        Is(text, "DebugPrintEntity") || Is(text, "DebugPrintBool")) {
        return;
    }
    EntityHandle* game = GameHandle();
    if (Is(text, "NextChapter")) {
        QueueGameEvent("NextChapter");
    } else if (Is(text, "LoadLevel")) {
        // The record holds the game's handle, both strings and the integer. With 5 characters in
        // the first string and none in the second the fields need 4 + 12 + 8 + 4 = 28 bytes, so
        // the size stays at 256; a sum above that enlarges it.
        const char* first = args.String(0);
        const char* second = args.String(1);
        const int32_t value = args.Int(2);
        // Two long strings need more than 256 bytes; a shorter record would cut the int off.
        const uint32_t size = std::max(RecordSize, 4 + PackedStringSize(first) + PackedStringSize(second) + 4);
        QueueRecord(GameChannel(), "LoadLevel", size, [&](EventArgsWriter& w) {
            EventArgs::PackPointer(w, game);
            EventArgs::PackString(w, first);
            EventArgs::PackString(w, second);
            EventArgs::PackInt(w, value);
        });
    } else if (Is(text, "LoadFrontEndUI")) {
        const char* name = args.String(0);
        QueueRecord(GameChannel(), "LoadFrontEndUI", RecordSize,
                    [&](EventArgsWriter& w) { EventArgs::PackEntityString(w, game, name); });
    } else if (Is(text, "LoadSharedData") || Is(text, "SaveSharedData") || Is(text, "SaveGame")) {
        // The action's text doubles as the event name, so renaming one of these actions also
        // changes the event that is sent.
        if (EventChannel* channel = GameChannel())
            channel->SendEventEntity(text, game);
    }
}

void GameAction::HandleWorld(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    EntityHandle* game = GameHandle();
    if (Is(text, "WarpPlayer")) {
        EntityHandle* first = args.Handle(0);
        EntityHandle* second = args.Handle(1);
        QueueRecord(GameChannel(), "WarpPlayer", RecordSize, [&](EventArgsWriter& w) {
            EventArgs::PackPointer(w, game);
            EventArgs::PackPointer(w, first);
            EventArgs::PackPointer(w, second);
        });
    } else if (Is(text, "ModulateColor")) {
        EntityHandle* target = args.Handle(0);
        const float amount = args.Float(1);
        int32_t values[4];
        for (int32_t i = 0; i < 4; ++i)
            values[i] = args.Int(2 + i);
        QueueRecord(GameChannel(), "ModulateColor", RecordSize, [&](EventArgsWriter& w) {
            EventArgs::PackPointer(w, game);
            EventArgs::PackPointer(w, target);
            EventArgs::PackFloat(w, amount);
            for (int32_t value : values)
                EventArgs::PackInt(w, value);
        });
    } else if (Is(text, "SwapMaterial")) {
        Entity* entity = args.EntityAt(0);
        VScriptPort* asset = args.Port(2);
        // The entity, its channel and a non-null asset in port 2 are required, whereas a missing
        // integer in port 1 just reads as 0.
        if (entity == nullptr || asset == nullptr || asset->GetAsset() == nullptr || entity->GetChannel() == nullptr)
            return;
        LuaEventArgs block;
        block.AddEntityHandle(args.Handle(0));
        block.AddInt(args.Int(1));
        asset->AppendTo(block);
        entity->GetChannel()->SendEvent("SwapMaterial", block.GetBuffer(), RecordSize);
    }
}

void GameAction::HandleEffects(VScriptActionNode& node)
{
    (void)node;
}

void GameAction::HandleAudioAndInput(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    SoundManagerService* sound = Sound();
    // Handled ahead of the null test on the sound service, because these two need just the game's
    // channel; the later stop and pause branches rely on that test.
    if (Is(text, "UpdateMixGroupVolumes") || Is(text, "UpdateInputSensitivity")) {
        QueueGameEvent(text);
    } else if (Is(text, "WiimoteWavPlaySound")) {
        // The parameters are built and nothing is played.
        SoundPlayParams params = PlayParams(args, 0, 2);
        params.m_extraWord = 15;
        (void)params;
    } else if (Is(text, "WiimoteDesPlaySound")) {
        void* asset = args.Asset(1);
        if (asset == nullptr || sound == nullptr)
            return;
        SoundPlayParams params = PlayParams(args, 0, 3);
        params.m_eventName = args.String(2);
        params.m_extraWord = 15;
        const uint32_t handle = sound->Play(params, asset);
        // The wet level can be set only once Play has returned the handle. It comes from port 8,
        // after the play values in ports 3 to 7, and is held between 0 and 1: 1.5 becomes 1, and a
        // missing port gives 0.
        sound->SetSoundReverbWet(handle, std::clamp(args.Float(8), 0.0f, 1.0f), 0);
    } else if (sound == nullptr) {
        return;
    } else if (HasPrefix(text, "StopSoundEvent")) {
        // Has to precede the "StopSound" test, which "StopSoundEvent" would also pass, and which
        // stops the asset without regard to the event name.
        sound->StopEvent(args.Asset(0), args.String(1));
    } else if (HasPrefix(text, "StopSound")) {
        sound->StopAsset(args.Asset(0), 0);
    } else if (HasPrefix(text, "Stop1Sound")) {
        sound->StopAsset(args.Asset(0), 1);
    } else if (HasPrefix(text, "PauseAllSounds")) {
        sound->PauseAll(args.Bool(0), args.Float(1), args.Bool(2));
    }
}

void GameAction::HandleCrossFade(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    SoundManagerService* sound = Sound();
    if (sound == nullptr)
        return;
    // B fades in to full volume over the fade-in time; the single forms queue it to start once
    // A has faded out, with the target and time given.
    const float fadeOut = args.Float(2);
    // The extra 0.01 puts B's start just after the end of A's fade: a fade-out of 2 gives a delay
    // of 2.01.
    const float delay = fadeOut + 0.01f;
    // "CrossFade" begins all four names and "CrossFadeSingle" begins "CrossFadeSingleG", so
    // testing a short name earlier would swallow the longer ones. In the G forms port 0 is a
    // sound-group entity instead of an asset, and when it is not a group B is not started either.
    if (HasPrefix(text, "CrossFadeG")) {
        if (FadeOutGroup(sound, args.EntityAt(0), fadeOut))
            sound->FadeInAsset(args.Asset(1), 1.0f, nullptr, args.Float(3));
    } else if (HasPrefix(text, "CrossFadeSingleG")) {
        if (FadeOutGroup(sound, args.EntityAt(0), fadeOut))
            sound->QueueSoundRequest(args.Asset(1), args.Float(3), nullptr, args.Float(4), delay);
    } else if (HasPrefix(text, "CrossFadeSingle")) {
        sound->FadeOutAsset(args.Asset(0), fadeOut);
        sound->QueueSoundRequest(args.Asset(1), args.Float(3), nullptr, args.Float(4), delay);
    } else if (HasPrefix(text, "CrossFade")) {
        sound->FadeOutAsset(args.Asset(0), fadeOut);
        sound->FadeInAsset(args.Asset(1), 1.0f, nullptr, args.Float(3));
    }
}

void GameAction::HandleInterpolate(VScriptActionNode& node)
{
    const Arguments args(node);
    const char* text = node.GetActionName();
    // Whole names are compared, so "InterpolateDirectionalLight2" is not taken for
    // "InterpolateDirectionalLight", and a text outside this list is dropped before anything is
    // queued.
    const bool light = Is(text, "InterpolateRimLight") || Is(text, "InterpolateDirectionalLight") ||
        Is(text, "InterpolateDirectionalLight2") || Is(text, "InterpolateDirectionalLight3") ||
        Is(text, "InterpolateBackColor");
    const bool fog = Is(text, "InterpolateFog");
    if (!light && !fog)
        return;
    EntityHandle* game = GameHandle();
    // The text is also the event's name. Both kinds start with the handle, a float from port 0 and
    // integers from ports 1 to 3; fog appends the floats of ports 4 and 5, which leaves the common
    // part's layout unchanged.
    QueueRecord(GameChannel(), text, RecordSize, [&](EventArgsWriter& w) {
        EventArgs::PackPointer(w, game);
        EventArgs::PackFloat(w, args.Float(0));
        for (int32_t i = 1; i <= 3; ++i)
            EventArgs::PackInt(w, args.Int(i));
        if (fog) {
            EventArgs::PackFloat(w, args.Float(4));
            EventArgs::PackFloat(w, args.Float(5));
        }
    });
}
