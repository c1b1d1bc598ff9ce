/*
 * Plays an input script as a repeatable run, with calls in the order Load, Attach, Start, then
 * EndFrame once per frame. The backend is always set one frame ahead, so the input is ready before
 * the frame that reads it.
 */
#include "game/InputScriptRun.h"

#include "core/Log.h"
#include "core/Random.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "input/InputManager.h"
#include "input/KeyboardDevice.h"

#include <cstdlib>

bool InputScriptRun::Load(const char* path)
{
    if (m_script.Load(path, &KeyboardDevice::FindScanCode))
        return true;
    // A positive line number marks an error inside the script; otherwise the message concerns the
    // file itself.
    if (m_script.GetErrorLine() > 0)
        LogError("input script %s:%d: %s", path, m_script.GetErrorLine(), m_script.GetError().c_str());
    else
        LogError("input script %s %s", path, m_script.GetError().c_str());
    return false;
}

void InputScriptRun::Attach()
{
    m_backend.clientRect = {0, 0, MainWindowWidth, MainWindowHeight};
    m_backend.Play(m_script);
    m_frame = 0;
    InputManager::Instance().SetBackend(&m_backend);
    Engine::Instance().SetFixedStep(StepSeconds, m_paced);
}

void InputScriptRun::Start()
{
    Random::GetShared() = Random(1);
    std::srand(1);
    m_frame = 1;
    m_backend.AdvanceToFrame(m_frame);
}

void InputScriptRun::EndFrame()
{
    m_backend.AdvanceToFrame(++m_frame);
}
