#pragma once

#include "game/InputScriptRun.h"
#include "game/KTGame.h"

#include <cstdint>
#include <vector>

// The game object with an input script's run, when one is given, hooked into its start and its
// frames, as the game's own. It notes each state it is left in by its start and its frames'
// ends: the fixed steps finish a load within its frame, so a frame ends in the loading states
// only inside the game's own steps.
class ScriptedGame : public KTGame {
public:
    // The run, or null for the game without one; it must outlive the engine's run.
    explicit ScriptedGame(InputScriptRun* run = nullptr) : m_run(run) { }

    void PostInitialize(const EntityData* data) override
    {
        if (m_run != nullptr)
            m_run->Start();
        KTGame::PostInitialize(data);
        Note();
    }
    void EndFrame() override
    {
        KTGame::EndFrame();
        Note();
        if (m_run != nullptr)
            m_run->EndFrame();
    }

    // Notes the state when it differs from the last one noted.
    void Note()
    {
        if (m_states.empty() || m_states.back() != GetState())
            m_states.push_back(GetState());
    }
    // The game's states, each time it changed.
    const std::vector<int32_t>& GetStates() const { return m_states; }

private:
    InputScriptRun* m_run;
    std::vector<int32_t> m_states;
};
