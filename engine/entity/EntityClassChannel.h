#pragma once

class ChannelDefinition;

// Class channel definitions are made on first use and kept for the process (their channels
// live in the event system). Each accessor keeps its definition in a slot of its own.
class EntityClassChannel {
public:
    using Maker = ChannelDefinition* (*)();
    static constexpr int MaxSlots = 64;

    // The definition in slot, made by maker on first use.
    static const ChannelDefinition* Get(ChannelDefinition*& slot, Maker maker);

    // Tests only, after EventSystem::ResetForTests: frees every definition made so far and
    // empties their slots, so the next use makes them again in the fresh event system.
    static void ForgetAllForTests();
};
