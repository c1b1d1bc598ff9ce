// Loads arbitrary bytes as a "SMachine" asset (the document asset header, then the document)
// and reads its machine as an object script does: every link it resolves leads to one of its
// own states, and the machine ends with nothing of it left.
#include "engine/database/AssetTypeTable.h"
#include "engine/database/DocumentAsset.h"
#include "engine/events/EventSystem.h"
#include "script/Link.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    DocumentAsset::Attach(asset, AssetTypeTable::TypeSMachine);
    {
        StateMachine machine;
        if (machine.Load(asset.m_cpu)) {
            machine.ResolveLinks();
            for (int32_t i = 0; i < machine.GetLinkCount(); ++i) {
                const State* next = machine.GetLinkAt(i)->GetNextState();
                if (next != nullptr && machine.GetState(next->GetID()) == nullptr)
                    std::abort();
            }
            machine.ChangeState(machine.GetEntryState());
        }
        machine.Uninitialize();
        if (machine.GetStateCount() != 0 || machine.GetLinkCount() != 0)
            std::abort();
    }
    DocumentAsset::Detach(asset.m_cpu, AssetTypeTable::TypeSMachine);
    // The machine's released event channel goes at the flush, as at the end of a frame.
    EventSystem::Instance().FlushQueuedEvents();
    if (EventSystem::Instance().GetPendingDeletionCount() != 0)
        std::abort();
    return 0;
}
