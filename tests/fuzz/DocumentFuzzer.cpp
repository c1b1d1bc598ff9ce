// Loads arbitrary bytes as a document and, when they load, walks every node and attribute
// through the reader's operations.
#include "core/IntermediateDocument.h"
#include "core/Matrix.h"
#include "core/MemoryReadStream.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// Counts come from the input and may be huge, so Clamp holds them to this before they reach the
// copies.
constexpr uint32_t kMaxElements = 8;
// Walk calls itself once for each level, so this bounds the stack that a deeply nested input can
// use.
constexpr int kMaxDepth = 64;

// Large enough for kMaxElements of the widest type.
alignas(16) uint8_t g_Scratch[kMaxElements * 64];

uint32_t Clamp(uint32_t count)
{
    return count < kMaxElements ? count : kMaxElements;
}

void ReadAttribute(IntermediateDocument& doc, const DocumentAttribute* a)
{
    char text[16];
    // With a count of up to 8 the copies are asked for one element more than the attribute has: 3
    // gives 4.
    const uint32_t n = Clamp(doc.GetAttributeElementCount(a)) + 1;
    doc.GetAttributeNameLength(a);
    doc.CopyAttributeName(a, text, sizeof(text));
    doc.GetAttributeStringLength(a);
    doc.GetAttributeStringLength2(a);
    // strlen reads on to the terminator, and the volatile result keeps the compiler from dropping
    // those reads.
    volatile size_t length = std::strlen(doc.GetAttributeString(a));
    (void)length;
    doc.CopyAttributeString(a, text, sizeof(text));
    doc.CopyAttributeMatrices(a, reinterpret_cast<Matrix*>(g_Scratch), n);
    doc.CopyAttributeValues128(a, g_Scratch, n);
    doc.CopyAttributeAsFloat3(a, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyAttributeFloat2s(a, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyAttributeAsVector(a, reinterpret_cast<Vector*>(g_Scratch), n);
    doc.CopyAttributeValues64(a, g_Scratch, n);
    doc.CopyAttributeFloats(a, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyAttributeInts(a, reinterpret_cast<int32_t*>(g_Scratch), n);
    doc.CopyAttributeUInts(a, reinterpret_cast<uint32_t*>(g_Scratch), n);
    doc.CopyAttributeBools(a, reinterpret_cast<uint32_t*>(g_Scratch), n);
}

void ReadNode(IntermediateDocument& doc, const DocumentNode* node)
{
    char text[16];
    const uint32_t n = Clamp(doc.GetElementCount(node)) + 1;
    doc.GetNameLength(node);
    doc.CopyName(node, text, sizeof(text));
    doc.HasValue(node);
    doc.GetValueByteSize(node);
    doc.GetStringLength(node);
    doc.CopyString(node, text, sizeof(text));
    doc.CopyBytes(node, g_Scratch, sizeof(g_Scratch));
    const void* bytes = nullptr;
    uint32_t size = 0;
    // The last byte is the first to fall outside the data when the size is too large. An empty
    // range is skipped because size - 1 would wrap to 0xFFFFFFFF.
    if (doc.GetBytes(node, bytes, size) && size != 0) {
        volatile uint8_t sink = static_cast<const uint8_t*>(bytes)[size - 1];
        (void)sink;
    }
    doc.CopyNodeMatrices(node, reinterpret_cast<Matrix*>(g_Scratch), n);
    doc.CopyNodeValues128(node, g_Scratch, n);
    doc.CopyNodeAsFloat3(node, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyNodeFloat2s(node, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyNodeAsVector(node, reinterpret_cast<Vector*>(g_Scratch), n);
    doc.CopyNodeValues64(node, g_Scratch, n);
    doc.CopyNodeFloats(node, reinterpret_cast<float*>(g_Scratch), n);
    doc.CopyNodeInts(node, reinterpret_cast<int32_t*>(g_Scratch), n);
    doc.CopyNodeUInts(node, reinterpret_cast<uint32_t*>(g_Scratch), n);
    doc.CopyNodeBools(node, reinterpret_cast<uint32_t*>(g_Scratch), n);

    int32_t cursor = DataReader::kNoCursor;
    for (const DocumentAttribute* a = doc.FindFirstAttribute(node, nullptr, cursor); a != nullptr;
         a = doc.NextAttribute(cursor)) {
        ReadAttribute(doc, a);
        // The lookup takes the attribute's value as a name, so it searches for text the input
        // chose and may find nothing.
        doc.FindAttribute(node, doc.GetAttributeString(a));
    }
    // The loop leaves the cursor past the last attribute. Stepping back from there has to come
    // before the iteration is ended.
    doc.PrevAttribute(cursor);
    doc.EndAttributeIteration(cursor);
}

// The node is read before the depth test, so one at depth 64 is still read but its children are
// not visited.
void Walk(IntermediateDocument& doc, const DocumentNode* node, int depth)
{
    ReadNode(doc, node);
    if (depth >= kMaxDepth)
        return;
    char name[64];
    if (doc.CopyName(node, name, sizeof(name)))
        doc.CountChildren(doc.GetParent(node), name);
    // Each level keeps a cursor of its own, since the iteration over this node's children stays
    // open while Walk goes down into them.
    int32_t cursor = DataReader::kNoCursor;
    for (const DocumentNode* child = doc.FindFirstChild(node, nullptr, cursor); child != nullptr;
         child = doc.NextChild(cursor)) {
        Walk(doc, child, depth + 1);
    }
    doc.PrevChild(cursor);
    doc.EndIteration(cursor);
    doc.FindChild(node, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryReadStream stream(data, static_cast<uint32_t>(size));
    IntermediateDocument doc;
    // The root can be missing even after a load that succeeds, so both are tested before the walk.
    if (doc.Load(&stream) && doc.SelectRoot() != nullptr)
        Walk(doc, doc.SelectRoot(), 0);
    return 0;
}
