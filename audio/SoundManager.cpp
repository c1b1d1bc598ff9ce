#include "audio/SoundManager.h"

namespace {

SoundManager* g_testInstance = nullptr;

} // namespace

SoundManager& SoundManager::Instance()
{
    static SoundManager manager;
    return g_testInstance != nullptr ? *g_testInstance : manager;
}

void SoundManager::SetInstanceForTests(SoundManager* manager)
{
    g_testInstance = manager;
}
