// Loads arbitrary bytes as a visual-script graph: a graph that loads has a node at every index
// it counts, and once it is destroyed (loaded or not) no interned string is left behind.
#include "script/VScript.h"
#include "script/VScriptSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The blob in a block of its own, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    {
        VScript graph;
        if (VScript::LoadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &graph))
            for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
                if (graph.GetNode(i) == nullptr)
                    std::abort();
    }
    if (VScriptSystem::Instance().GetStrings().GetCount() != 0)
        std::abort();
    return 0;
}
