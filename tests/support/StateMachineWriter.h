#pragma once

#include "support/DocumentWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds "SMachine" documents: the root's "States" and "Links" lists. Empty texts leave
// their field out.
//
//     StateMachineWriter machine;
//     machine.AddState({"Idle", IdleGuid, true, "IdleScript.Lua", {ToRunGuid}});
//     machine.AddLink({"ToRun", ToRunGuid, RunGuid});
//     std::vector<uint8_t> asset = machine.WriteAsset();
class StateMachineWriter {
public:
    struct StateSpec
    {
        std::string name;
        std::string guid;
        bool entry = false;
        // "name.Lua" reference of the state's script.
        std::string scriptAsset;
        // Link ids in text form.
        std::vector<std::string> outgoing;
    };
    struct LinkSpec
    {
        std::string name;
        std::string guid;
        std::string nextState;
    };

    void AddState(const StateSpec& state) { m_states.push_back(state); }
    void AddLink(const LinkSpec& link) { m_links.push_back(link); }

    DocumentWriter Document() const;
    // The asset's CPU data: the document asset header, then the document.
    std::vector<uint8_t> WriteAsset() const;

private:
    std::vector<StateSpec> m_states;
    std::vector<LinkSpec> m_links;
};
