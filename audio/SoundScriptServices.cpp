/*
 * Passes each script sound call on to the one SoundManager instance and keeps no state of its own;
 * handles go through unchanged in both directions, and only playing needs its parameters moved
 * into the manager's own struct first.
 */
#include "audio/SoundScriptServices.h"

#include "audio/SoundManager.h"
#include "engine/services/AudioServices.h"

uint32_t SoundScriptServices::PlaySound(const char* name, const ScriptSoundParams& params)
{
    // The copy goes field by field, so a parameter added to ScriptSoundParams has no effect until
    // it is copied here too.
    SoundPlayParams play;
    play.m_eventName = params.m_eventName;
    play.m_position = params.m_position;
    play.m_entityID = params.m_entity;
    play.m_iterations = params.m_iterations;
    play.m_volume = params.m_volume;
    play.m_radius = params.m_radius;
    play.m_outerRadius = params.m_outerRadius;
    play.m_dopplerLevel = params.m_dopplerLevel;
    return SoundManager::Instance().PlayByName(name, &play);
}

void SoundScriptServices::StopSound(uint32_t handle)
{
    SoundManager::Instance().StopSound(handle);
}

void SoundScriptServices::StartFadeIn(uint32_t handle, float volume, float time)
{
    SoundManager::Instance().StartFadeIn(handle, volume, time);
}

void SoundScriptServices::StartFadeOut(uint32_t handle, float volume, float time)
{
    SoundManager::Instance().StartFadeOut(handle, volume, time);
}

void SoundScriptServices::AddNoPauseAsset(void* asset, const char* eventName)
{
    SoundManager::Instance().AddNoPauseAsset(asset, eventName);
}
