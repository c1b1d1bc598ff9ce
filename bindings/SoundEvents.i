// Global functions: 3D sound fades and sound positions, and script events.

%{
#include "engine/services/EngineContext.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptGlobalsGame.h"

typedef unsigned int uint32;
typedef unsigned int SoundHandle;

namespace EngineCommands {

// A nil position plays at the origin.
const Vector& PositionOrOrigin(Vector const* position)
{
    return position != nullptr ? *position : Vector::ZeroVector;
}

uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius, uint32 iterations, float fadeTime)
{
    if (name == nullptr)
        return 0;
    return ScriptGlobals::FadeIn3DSound(name, PositionOrOrigin(position), outerRadius, static_cast<int32_t>(iterations),
                                        fadeTime);
}

uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius, uint32 iterations)
{
    return FadeIn3DSound(name, position, outerRadius, iterations, 0.3f);
}

uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius)
{
    return FadeIn3DSound(name, position, outerRadius, 1u, 0.3f);
}

uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius,
                     uint32 iterations, float fadeTime)
{
    if (name == nullptr)
        return 0;
    return ScriptGlobals::FadeIn3DSound(name, eventName, PositionOrOrigin(position), outerRadius,
                                        static_cast<int32_t>(iterations), fadeTime);
}

uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius,
                     uint32 iterations)
{
    return FadeIn3DSound(name, eventName, position, outerRadius, iterations, 0.3f);
}

uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius)
{
    return FadeIn3DSound(name, eventName, position, outerRadius, 1u, 0.3f);
}

void FadeOutSound(SoundHandle handle, float fadeTime)
{
    ScriptGlobals::FadeOutSound(handle, fadeTime);
}

void FadeOutSound(SoundHandle handle)
{
    ScriptGlobals::FadeOutSound(handle, 0.3f);
}

// A nil position moves nothing.
void SetSoundPosition(SoundHandle handle, Vector const* position)
{
    SoundManagerService* sound = SoundManagerService::Instance();
    if (sound != nullptr && position != nullptr && handle != 0)
        sound->SetSoundPosition(handle, *position);
}

// Missing names find no channel: nothing happens.
void RegisterEventHandler(char const* channelName, char const* eventName)
{
    if (channelName != nullptr && eventName != nullptr)
        ScriptGlobals::RegisterEventHandler(channelName, eventName);
}

void UnregisterEventHandler(char const* channelName, char const* eventName)
{
    if (channelName != nullptr && eventName != nullptr)
        ScriptGlobals::UnregisterEventHandler(channelName, eventName);
}

void SendEvent(char const* channelName, char const* eventName)
{
    if (channelName != nullptr && eventName != nullptr)
        ScriptGlobals::SendEvent(channelName, eventName);
}

void QueueEvent(char const* channelName, char const* eventName)
{
    if (channelName != nullptr && eventName != nullptr)
        ScriptGlobals::QueueEvent(channelName, eventName);
}

} // namespace EngineCommands
%}

typedef unsigned int uint32;
typedef unsigned int SoundHandle;

namespace EngineCommands {
uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius, uint32 iterations, float fadeTime);
uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius, uint32 iterations);
uint32 FadeIn3DSound(char const* name, Vector const* position, float outerRadius);
uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius,
                     uint32 iterations, float fadeTime);
uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius,
                     uint32 iterations);
uint32 FadeIn3DSound(char const* name, char const* eventName, Vector const* position, float outerRadius);
void FadeOutSound(SoundHandle handle, float fadeTime);
void FadeOutSound(SoundHandle handle);
void SetSoundPosition(SoundHandle handle, Vector const* position);
void RegisterEventHandler(char const* channelName, char const* eventName);
void UnregisterEventHandler(char const* channelName, char const* eventName);
void SendEvent(char const* channelName, char const* eventName);
void QueueEvent(char const* channelName, char const* eventName);
}
