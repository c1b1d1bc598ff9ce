/*
 * Loads a tree of named, typed nodes with attributes from a binary stream and answers queries on
 * it. Load reads the string table, the blob, the attributes and the nodes in that order, because
 * later records refer to earlier sections, then links parents and builds a hash index over the
 * strings. A failure at any step leaves an empty document. Name queries look the text up once in
 * that index and then compare table pointers or indices. Walks over children or attributes hold a
 * cursor from a fixed pool until it is ended, and the typed copy methods check type and bounds at
 * the time of the call.
 */
#include "core/IntermediateDocument.h"

#include "core/Matrix.h"
#include "core/SequentialReadStream.h"
#include "core/StringHash.h"
#include "core/Vector.h"

#include <bit>
#include <cstdio>
#include <cstring>

// Headers and records are assembled byte by byte, but blob values are copied with memcpy straight
// into floats and integers, which would come out byte-swapped on a big-endian machine.
static_assert(std::endian::native == std::endian::little, "document values are copied as stored");

namespace {
// Load takes the version from byte 4 of the header, the flags from 6, the string count from 8, the
// table size from 12, the blob size from 16, the attribute count from 20 and the node count from
// 24. The first and last four bytes are read but not examined.
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kNodeRecordSize = 32;
constexpr uint32_t kReadPiece = 1u << 20;
constexpr int16_t kCompressedFlag = 0x1;

// Each byte is widened before its shift, since shifting p[3] by 24 as a plain int could reach the
// sign bit. The bytes 10 27 00 00 (hex) give 10000.
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}

int16_t I16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Read may deliver less than asked, so this repeats until count bytes have arrived or a read gives
// 0. A result below count means the stream ended early.
uint32_t ReadFull(SequentialReadStream& in, void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const uint32_t got = in.Read(out + total, count - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// Reads exactly size bytes, growing the buffer only as data arrives, so a count in a header
// cannot make it allocate more than the stream holds. False also when the heaps refuse room.
template <typename T> bool ReadExact(SequentialReadStream& in, HeapBuffer<T>& out, uint64_t size)
{
    // Bytes and elements are counted as the same thing here, so T has to be a one-byte type. A
    // size of 0 reads nothing and succeeds with an empty buffer.
    out.Free();
    while (out.GetSize() < size) {
        const uint64_t left = size - out.GetSize();
        // With pieces of 1 MiB, a size of 2.5 MiB is read as 1, 1 and 0.5 MiB. On failure the
        // pieces read so far stay in the buffer, and the caller discards them.
        const uint32_t piece = left < kReadPiece ? static_cast<uint32_t>(left) : kReadPiece;
        const size_t old = out.GetSize();
        if (!out.Resize(old + piece) || ReadFull(in, out.GetData() + old, piece) != piece)
            return false;
    }
    return true;
}

// Versions 1002 and 1003 use 12 bytes, 1004 and later 16, and anything older 8. ReadAttributes
// picks the field layout by this size, so the two must change together.
uint32_t AttributeRecordSize(int16_t version)
{
    if (version >= 1004)
        return 16;
    if (version >= 1002)
        return 12;
    return 8;
}

// Cuts the text to fit and always terminates it: "abcdef" with a size of 4 gives "abc". The size
// must not be 0, because size - 1 would wrap; the callers test for that first.
void BoundedCopy(char* buffer, const char* text, uint32_t size)
{
    std::snprintf(buffer, size, "%s", text);
    buffer[size - 1] = '\0';
}
} // namespace

IntermediateDocument::IntermediateDocument()
{
    Clear();
}

IntermediateDocument::~IntermediateDocument()
{
    m_compressedStream.Close();
    Clear();
}

// Nodes and attributes hold pointers into the string table and the blob, so all buffers go
// together. Every node, attribute or text pointer handed out earlier is invalid afterwards, and
// open cursors are taken back.
void IntermediateDocument::Clear()
{
    m_stringCount = 0;
    m_stringTable.Free();
    m_strings.Free();
    m_stringIndex.Free();
    m_blob.Free();
    m_nodes.Free();
    m_attributes.Free();
    m_root = nullptr;
    m_current = nullptr;
    // Cursors into the old content would point at freed nodes.
    for (int i = 0; i < kCursorCount; ++i) {
        m_nodeCursors[i] = {nullptr, -1, nullptr, false};
        m_attributeCursors[i] = {nullptr, -1, -1, false};
        // The free lists are stacks popped from the end. Filling them in descending order puts
        // handle 0 on top, so cursors are handed out from 0 upwards.
        m_freeNodeCursors[i] = kCursorCount - 1 - i;
        m_freeAttributeCursors[i] = kCursorCount - 1 - i;
    }
    m_freeNodeCursorCount = kCursorCount;
    m_freeAttributeCursorCount = kCursorCount;
}

// The old content is dropped first, so even a failed load, or a null stream, leaves the document
// empty rather than unchanged.
bool IntermediateDocument::Load(SequentialReadStream* stream)
{
    Clear();
    if (stream == nullptr)
        return false;
    uint8_t header[kHeaderSize];
    if (ReadFull(*stream, header, kHeaderSize) != kHeaderSize)
        return false;
    const int16_t version = I16(header + 4);
    const int16_t flags = I16(header + 6);
    // Only these two versions may carry an extra block between header and body: a word that, when
    // positive, is followed by a byte count and that many bytes to skip. Missing it would shift
    // every later read.
    if (version == 1003 || version == 1004) {
        uint8_t word[4];
        if (ReadFull(*stream, word, 4) != 4)
            return false;
        if (static_cast<int32_t>(U32(word)) > 0) {
            if (ReadFull(*stream, word, 4) != 4)
                return false;
            const int32_t size = static_cast<int32_t>(U32(word));
            if (size < 0 || !stream->Skip(size))
                return false;
        }
    }
    SequentialReadStream* body = stream;
    if ((flags & kCompressedFlag) != 0) {
        // Before version 1006 four more bytes precede the compressed data. They are skipped on the
        // raw stream, before the decompressing stream takes over.
        if (version < 1006 && !stream->Skip(4))
            return false;
        if (!m_compressedStream.Open(stream, &m_codec))
            return false;
        body = &m_compressedStream;
    }
    // The order matters beyond the layout of the stream: attributes and nodes resolve their values
    // against the strings and the blob, nodes check their attribute ranges against m_attributes,
    // and LinkParents relies on the child ranges ReadNodes has checked. No buffer is resized once
    // something points into it.
    bool loaded = ReadTable(*body, U32(header + 8), U32(header + 12));
    if (loaded && U32(header + 16) != 0)
        loaded = ReadExact(*body, m_blob, U32(header + 16));
    loaded = loaded && ReadAttributes(*body, version, U32(header + 20));
    loaded = loaded && ReadNodes(*body, U32(header + 24));
    loaded = loaded && LinkParents();
    loaded = loaded && BuildStringIndex();
    // Runs after success and failure alike, and also when the body was not compressed. By now all
    // content has been copied into the document's own buffers.
    m_compressedStream.Close();
    if (!loaded) {
        Clear();
        return false;
    }
    // Node 0 is the root. A document without nodes still loads successfully, with a null root.
    m_root = m_nodes.IsEmpty() ? nullptr : &m_nodes[0];
    m_current = m_root;
    return true;
}

// Builds an open-addressed hash table whose entries are string numbers plus one, so that 0 can
// mark a free slot.
bool IntermediateDocument::BuildStringIndex()
{
    size_t slots = 2;
    // The slot count is a power of two at least twice the string count, so 5 strings get 16 slots.
    // Some slots therefore stay free, which is what ends a search for an absent text; even without
    // strings there are 2.
    while (slots < static_cast<size_t>(m_stringCount) * 2)
        slots *= 2;
    // The search below needs every slot to start at 0. Clear has freed the index, so Resize zeroes
    // all of it.
    if (!m_stringIndex.Resize(slots))
        return false;
    const size_t mask = slots - 1;
    // A later string of the same text replaces the earlier one, as it did in a map.
    for (uint32_t i = 0; i < m_stringCount; ++i) {
        // A slot taken by a different text moves the search on by one, with the mask wrapping it
        // from the last slot to the first. FindString must probe in exactly the same way.
        for (size_t slot = StringHash(m_strings[i]) & mask;; slot = (slot + 1) & mask) {
            const uint32_t entry = m_stringIndex[slot];
            if (entry == 0 || std::strcmp(m_strings[entry - 1], m_strings[i]) == 0) {
                m_stringIndex[slot] = i + 1;
                break;
            }
        }
    }
    return true;
}

bool IntermediateDocument::ReadTable(SequentialReadStream& in, uint32_t stringCount, uint32_t tableSize)
{
    // Every string takes at least its terminator.
    if (stringCount > tableSize || !ReadExact(in, m_stringTable, tableSize) || !m_strings.Resize(stringCount))
        return false;
    // Each terminator closes one string. For 2 strings in the 5 bytes "a\0bc\0", the first starts
    // at 0 and the second at 2. Bytes after the last wanted string are ignored.
    uint32_t start = 0;
    uint32_t found = 0;
    for (uint32_t i = 0; i < tableSize && found < stringCount; ++i) {
        if (m_stringTable[i] == '\0') {
            m_strings[found++] = m_stringTable.GetData() + start;
            start = i + 1;
        }
    }
    // Too few terminators means the last string would run past the table. Refusing it here lets
    // strlen and strcmp be used on every entry of m_strings.
    if (found != stringCount)
        return false;
    m_stringCount = stringCount;
    return true;
}

// Turns a stored word into a pointer: a string number for kTypeString, otherwise a byte offset
// into the blob. For the other typed values only the start is checked here; FitsInBlob checks
// their extent when they are read.
bool IntermediateDocument::ResolveValue(int16_t type, uint32_t value, uint32_t size, const void*& outValue) const
{
    outValue = nullptr;
    if (type == kTypeNone)
        return true;
    if (type == kTypeString) {
        if (value >= m_stringCount)
            return false;
        outValue = m_strings[value];
        return true;
    }
    // The first test keeps the subtraction from wrapping. In a blob of 100 bytes, a byte value at
    // offset 90 may have 10 bytes but not 11. An offset equal to the blob size is accepted, which
    // suits an empty value at the end.
    if (value > m_blob.GetSize() || (type == kTypeBytes && size > m_blob.GetSize() - value))
        return false;
    outValue = m_blob.GetData() + value;
    return true;
}

bool IntermediateDocument::ReadAttributes(SequentialReadStream& in, int16_t version, uint32_t count)
{
    const uint32_t recordSize = AttributeRecordSize(version);
    HeapBuffer<uint8_t> records;
    // The product is formed in 64 bits so that a large count cannot wrap to a small size. The
    // records are read before m_attributes is sized, so a count the stream cannot back fails
    // first.
    if (!ReadExact(in, records, static_cast<uint64_t>(count) * recordSize) || !m_attributes.Resize(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records.GetData() + static_cast<size_t>(i) * recordSize;
        DocumentAttribute& a = m_attributes[i];
        // Attributes keep the string number of their name, whereas nodes keep the pointer;
        // FindAttribute and FindChild compare accordingly.
        a.m_name = U32(r);
        const uint32_t value = U32(r + 4);
        // The 16-byte record has a 32-bit size and then the type, the 12-byte one a 16-bit size
        // and then the type. The 8-byte record has neither, and its value is taken as a string.
        if (recordSize == 16) {
            a.m_size = U32(r + 8);
            a.m_type = I16(r + 12);
        } else if (recordSize == 12) {
            a.m_size = static_cast<uint32_t>(r[8] | r[9] << 8);
            a.m_type = I16(r + 10);
        } else {
            a.m_size = 0;
            a.m_type = kTypeString;
        }
        if (a.m_type == kTypeNone)
            a.m_size = 0;
        // Names are checked here once, which is why the later name queries index m_strings without
        // a test.
        if (a.m_name >= m_stringCount || !ResolveValue(a.m_type, value, a.m_size, a.m_value))
            return false;
    }
    return true;
}

bool IntermediateDocument::ReadNodes(SequentialReadStream& in, uint32_t count)
{
    HeapBuffer<uint8_t> records;
    if (!ReadExact(in, records, static_cast<uint64_t>(count) * kNodeRecordSize) || !m_nodes.Resize(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Record layout by byte offset: name 0, value 4, size 8, type 12, second word 14, first
        // child 16, child count 20, first attribute 24, attribute count 28.
        const uint8_t* r = records.GetData() + static_cast<size_t>(i) * kNodeRecordSize;
        DocumentNode& n = m_nodes[i];
        const uint32_t name = U32(r);
        if (name >= m_stringCount)
            return false;
        n.m_name = m_strings[name];
        n.m_size = U32(r + 8);
        n.m_type = I16(r + 12);
        n.m_secondWord = I16(r + 14);
        n.m_parent = nullptr;
        n.m_firstChild = U32(r + 16);
        n.m_childCount = U32(r + 20);
        n.m_firstAttribute = U32(r + 24);
        n.m_attributeCount = U32(r + 28);
        if (!ResolveValue(n.m_type, U32(r + 4), n.m_size, n.m_value))
            return false;
        // The sum is taken in 64 bits, as a first child of 4294967295 with 2 children would wrap
        // to 1 in 32 bits. With a count of 0 the first index is not checked, so it must not be
        // used without testing the count.
        if (n.m_childCount != 0 && static_cast<uint64_t>(n.m_firstChild) + n.m_childCount > count)
            return false;
        if (n.m_attributeCount != 0 &&
            static_cast<uint64_t>(n.m_firstAttribute) + n.m_attributeCount > m_attributes.GetSize())
            return false;
    }
    return true;
}

// No node may have two parents (it would be reachable twice) or be its own ancestor, whether
// the root reaches it or not, so every walk up the parents ends.
bool IntermediateDocument::LinkParents()
{
    const size_t count = m_nodes.GetSize();
    for (size_t i = 0; i < count; ++i) {
        DocumentNode& node = m_nodes[i];
        for (uint32_t c = 0; c < node.m_childCount; ++c) {
            const uint32_t index = node.m_firstChild + c;
            DocumentNode& child = m_nodes[index];
            // Node 0 may not be a child of anything, and a node already claimed ends the load.
            // Each node is thus linked at most once, which also bounds the work when child ranges
            // overlap.
            if (index == 0 || child.m_parent != nullptr)
                return false;
            child.m_parent = &node;
        }
    }
    // Each walk stamps the nodes it passes; meeting its own stamp again means a cycle, and
    // meeting an earlier walk's stamp means the rest of the way is known to end.
    HeapBuffer<uint32_t> stamps;
    if (!stamps.Resize(count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        // Stamps start at 1 because 0 means not yet visited. If nodes 1 and 2 are each other's
        // parent, the walk from node 1 stamps both with 2, comes back to node 1, finds its own
        // stamp and fails. Nodes are stamped once, so the whole check takes linear time.
        const uint32_t stamp = static_cast<uint32_t>(i) + 1;
        const DocumentNode* node = &m_nodes[i];
        while (node != nullptr && stamps[static_cast<size_t>(node - m_nodes.GetData())] == 0) {
            stamps[static_cast<size_t>(node - m_nodes.GetData())] = stamp;
            node = node->m_parent;
        }
        if (node != nullptr && stamps[static_cast<size_t>(node - m_nodes.GetData())] == stamp)
            return false;
    }
    return true;
}

// Returns the string's number, or -1 for null, an absent text or a document that is not loaded.
// The 64-bit result leaves room for every 32-bit number beside -1.
int64_t IntermediateDocument::FindString(const char* text) const
{
    if (text == nullptr)
        return -1;
    if (m_stringIndex.IsEmpty())
        return -1;
    const size_t mask = m_stringIndex.GetSize() - 1;
    for (size_t slot = StringHash(text) & mask;; slot = (slot + 1) & mask) {
        const uint32_t entry = m_stringIndex[slot];
        if (entry == 0)
            return -1;
        if (std::strcmp(m_strings[entry - 1], text) == 0)
            return static_cast<int64_t>(entry - 1);
    }
}

const DocumentNode* IntermediateDocument::SelectRoot()
{
    m_current = m_root;
    return m_root;
}

// Counts by walking with a cursor, so it needs a free one, and the finished walk leaves m_current
// null. A null name gives 0 here; GetChildCount gives the total.
uint32_t IntermediateDocument::CountChildren(const DocumentNode* node, const char* name)
{
    if (node == nullptr || node->m_childCount == 0 || name == nullptr)
        return 0;
    uint32_t count = 0;
    int32_t cursor = kNoCursor;
    for (const DocumentNode* child = FindFirstChild(node, name, cursor); child != nullptr; child = NextChild(cursor))
        ++count;
    // Reaching the end of a walk does not release its cursor, so it has to be given back
    // explicitly.
    EndIteration(cursor);
    return count;
}

uint32_t IntermediateDocument::GetChildCount(const DocumentNode* node) const
{
    return node != nullptr ? node->m_childCount : 0;
}

const DocumentNode* IntermediateDocument::GetParent(const DocumentNode* node) const
{
    return node != nullptr ? node->m_parent : nullptr;
}

// Finds the first child of that name, or simply the first child for a null name. The result also
// becomes m_current, which turns null when nothing is found.
const DocumentNode* IntermediateDocument::FindChild(const DocumentNode* node, const char* name)
{
    m_current = nullptr;
    if (node == nullptr || node->m_childCount == 0)
        return nullptr;
    const DocumentNode* first = &m_nodes[node->m_firstChild];
    if (name == nullptr) {
        m_current = first;
        return first;
    }
    const int64_t index = FindString(name);
    if (index < 0)
        return nullptr;
    // Node names point into the same table, so after one text lookup comparing pointers is enough
    // for each child.
    const char* key = m_strings[index];
    for (uint32_t c = 0; c < node->m_childCount; ++c) {
        if (first[c].m_name == key) {
            m_current = &first[c];
            return m_current;
        }
    }
    return nullptr;
}

// Searches from position without using a cursor or touching m_current. On a hit position becomes
// the index found, so the caller adds one to go on; on a miss it is unchanged. With children a, b,
// a, looking for a from position 1 sets it to 2.
const DocumentNode* IntermediateDocument::FindChildFrom(const DocumentNode* node, const char* name, uint32_t& position)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    const int64_t index = FindString(name);
    if (index < 0)
        return nullptr;
    const char* key = m_strings[static_cast<size_t>(index)];
    const DocumentNode* first = node->m_childCount != 0 ? &m_nodes[node->m_firstChild] : nullptr;
    for (uint32_t c = position; c < node->m_childCount; ++c) {
        if (first[c].m_name == key) {
            position = c;
            return &first[c];
        }
    }
    return nullptr;
}

// Rejects handles that are out of range or not taken. An ended handle must not be used again, as
// its slot may since have gone to another walk.
IntermediateDocument::NodeCursor* IntermediateDocument::GetNodeCursor(int32_t cursor)
{
    if (cursor < 0 || cursor >= kCursorCount || !m_nodeCursors[cursor].m_taken)
        return nullptr;
    return &m_nodeCursors[cursor];
}

IntermediateDocument::AttributeCursor* IntermediateDocument::GetAttributeCursor(int32_t cursor)
{
    // Clearing the top bit strips the mark from attribute handles and leaves no negative index, so
    // only the upper bound needs a test.
    const int32_t index = cursor & 0x7FFFFFFF;
    if (index >= kCursorCount || !m_attributeCursors[index].m_taken)
        return nullptr;
    return &m_attributeCursors[index];
}

const DocumentNode* IntermediateDocument::FindFirstChild(const DocumentNode* node, const char* name, int32_t& outCursor)
{
    outCursor = kNoCursor;
    m_current = nullptr;
    if (node == nullptr || m_freeNodeCursorCount == 0)
        return nullptr;
    const char* key = nullptr;
    if (name != nullptr) {
        const int64_t index = FindString(name);
        if (index < 0)
            return nullptr;
        key = m_strings[index];
    }
    const int32_t handle = m_freeNodeCursors[m_freeNodeCursorCount - 1];
    // Position -1 stands before the first child, and a null key matches every name. The slot must
    // be marked as taken already, or NextChild would refuse the handle.
    m_nodeCursors[handle] = {node, -1, key, true};
    const DocumentNode* child = NextChild(handle);
    if (child == nullptr) {
        m_nodeCursors[handle] = {nullptr, -1, nullptr, false};
        return nullptr;
    }
    // The handle leaves the free list only once a child has been found, so the failure path above
    // has nothing to push back.
    --m_freeNodeCursorCount;
    outCursor = handle;
    return child;
}

void IntermediateDocument::EndIteration(int32_t cursor)
{
    NodeCursor* c = GetNodeCursor(cursor);
    if (c == nullptr)
        return;
    *c = {nullptr, -1, nullptr, false};
    // The cursor was marked as not taken just before, so ending it twice cannot put the same
    // handle on the free list twice.
    m_freeNodeCursors[m_freeNodeCursorCount++] = cursor;
}

// Moves to the next matching child and makes it m_current. At the end the cursor stays taken and
// rests just behind the last child, from where PrevChild can walk back.
const DocumentNode* IntermediateDocument::NextChild(int32_t cursor)
{
    m_current = nullptr;
    NodeCursor* c = GetNodeCursor(cursor);
    if (c == nullptr)
        return nullptr;
    // Signed 64-bit arithmetic makes count - 1 equal -1 for a node without children, so the loop
    // does not run and the null first is not used.
    const int64_t count = c->m_node->m_childCount;
    const DocumentNode* first = count != 0 ? &m_nodes[c->m_node->m_firstChild] : nullptr;
    while (c->m_position < count - 1) {
        ++c->m_position;
        const DocumentNode* child = &first[c->m_position];
        if (c->m_name == nullptr || child->m_name == c->m_name) {
            m_current = child;
            return child;
        }
    }
    c->m_position = count;
    return nullptr;
}

// Mirrors NextChild. Running out sets the position to -1, so the next NextChild starts from the
// first child again. With 3 children, a cursor at the end (3) steps back through 2, 1 and 0.
const DocumentNode* IntermediateDocument::PrevChild(int32_t cursor)
{
    m_current = nullptr;
    NodeCursor* c = GetNodeCursor(cursor);
    if (c == nullptr)
        return nullptr;
    const DocumentNode* first = c->m_node->m_childCount != 0 ? &m_nodes[c->m_node->m_firstChild] : nullptr;
    while (c->m_position > 0) {
        --c->m_position;
        const DocumentNode* child = &first[c->m_position];
        if (c->m_name == nullptr || child->m_name == c->m_name) {
            m_current = child;
            return child;
        }
    }
    c->m_position = -1;
    return nullptr;
}

uint32_t IntermediateDocument::GetNameLength(const DocumentNode* node) const
{
    return node != nullptr ? static_cast<uint32_t>(std::strlen(node->m_name)) : 0;
}

// A name too long for the buffer is cut and the result is still true; GetNameLength plus one gives
// the size that holds it whole.
bool IntermediateDocument::CopyName(const DocumentNode* node, char* buffer, uint32_t size) const
{
    if (node == nullptr || size == 0)
        return false;
    BoundedCopy(buffer, node->m_name, size);
    return true;
}

bool IntermediateDocument::HasValue(const DocumentNode* node) const
{
    return node != nullptr && node->m_type != kTypeNone;
}

uint32_t IntermediateDocument::GetElementCount(const DocumentNode* node) const
{
    return node != nullptr ? node->m_size : 0;
}

// Gives the storage a value needs: a string counts its text and terminator, not m_size, and a
// kTypeFloat3 value of 10 elements takes 120 bytes. Types not listed have 0.
uint32_t IntermediateDocument::GetValueByteSize(const DocumentNode* node) const
{
    if (node == nullptr)
        return 0;
    uint32_t elementSize = 0;
    switch (node->m_type) {
    case kTypeString:
        return static_cast<uint32_t>(std::strlen(static_cast<const char*>(node->m_value))) + 1;
    case kTypeBytes:
        return node->m_size;
    case kTypeInt:
    case kTypeUInt:
    case kTypeFloat:
    case kTypeBool:
        elementSize = 4;
        break;
    case kTypeValue64:
    case kTypeFloat2:
        elementSize = 8;
        break;
    case kTypeFloat4:
    case kTypeValue128:
        elementSize = 16;
        break;
    case kTypeMatrix:
        elementSize = 64;
        break;
    case kTypeFloat3:
        elementSize = 12;
        break;
    default:
        return 0;
    }
    // A count the document's data does not hold (the loader leaves typed values unchecked
    // until they are read) has no bytes: a reader sizing its storage by it would ask for
    // gigabytes from a small file.
    return FitsInBlob(node->m_value, node->m_size, elementSize) ? node->m_size * elementSize : 0;
}

uint32_t IntermediateDocument::GetStringLength(const DocumentNode* node) const
{
    if (!IsNodeType(node, kTypeString))
        return 0;
    return static_cast<uint32_t>(std::strlen(static_cast<const char*>(node->m_value)));
}

// Tells whether count elements from value on end inside the blob. The addresses are compared as
// integers because value may also be null or point into the string table.
bool IntermediateDocument::FitsInBlob(const void* value, uint32_t count, uint32_t elementSize) const
{
    const auto start = reinterpret_cast<uintptr_t>(m_blob.GetData());
    const auto at = reinterpret_cast<uintptr_t>(value);
    if (at < start || at > start + m_blob.GetSize())
        return false;
    // The 64-bit product cannot wrap. With 10 bytes left in the blob, two 4-byte elements fit and
    // three do not.
    return static_cast<uint64_t>(count) * elementSize <= m_blob.GetSize() - (at - start);
}

// Common core of the typed reads: the type must match exactly, without conversion, and a refusal
// writes nothing. The destination must hold count times elementSize bytes.
bool IntermediateDocument::CopyElements(int16_t type, int16_t wanted, const void* value, void* destination,
                                        uint32_t count, uint32_t elementSize) const
{
    if (type != wanted || !FitsInBlob(value, count, elementSize))
        return false;
    // An empty blob can have a null address, which memcpy does not accept even for a length of 0.
    if (count != 0)
        std::memcpy(destination, value, static_cast<size_t>(count) * elementSize);
    return true;
}

// Accepts three-component values as stored and pads two-component ones with 0: (1, 2), (3, 4)
// becomes 1, 2, 0, 3, 4, 0. The destination needs 3 floats per element.
bool IntermediateDocument::WidenToFloat3(int16_t type, const void* value, float* destination, uint32_t count) const
{
    if (type == kTypeFloat3)
        return CopyElements(type, kTypeFloat3, value, destination, count, 12);
    if (type != kTypeFloat2 || !FitsInBlob(value, count, 8))
        return false;
    const auto* in = static_cast<const uint8_t*>(value);
    for (uint32_t i = 0; i < count; ++i) {
        // Blob offsets are not checked for alignment, so the floats are copied as bytes instead of
        // being read through a float pointer.
        std::memcpy(destination + 3 * i, in + 8 * static_cast<size_t>(i), 8);
        destination[3 * i + 2] = 0.0f;
    }
    return true;
}

// Four-component values are copied whole; shorter ones get zeros for what is missing, w included.
// A stored (1, 2, 3) becomes (1, 2, 3, 0), so a caller wanting a point has to set w itself.
bool IntermediateDocument::WidenToVector(int16_t type, const void* value, Vector* destination, uint32_t count) const
{
    if (type == kTypeFloat4)
        return CopyElements(type, kTypeFloat4, value, destination, count, 16);
    uint32_t stored = 0;
    if (type == kTypeFloat2)
        stored = 2;
    else if (type == kTypeFloat3)
        stored = 3;
    if (stored == 0 || !FitsInBlob(value, count, 4 * stored))
        return false;
    const auto* in = static_cast<const uint8_t*>(value);
    for (uint32_t i = 0; i < count; ++i) {
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(v, in + 4 * stored * static_cast<size_t>(i), 4 * stored);
        destination[i] = Vector(v[0], v[1], v[2], v[3]);
    }
    return true;
}

// Generates one reader per stored type. Count means elements and Size bytes per element, so
// CopyNodeFloat2s with a count of 3 writes 24 bytes, or six floats. A null node gives false.
#define VR_NODE_READ(Name, Type, Wanted, Size)                                                                         \
    bool IntermediateDocument::Name(const DocumentNode* node, Type* destination, uint32_t count) const                 \
    {                                                                                                                  \
        return node != nullptr && CopyElements(node->m_type, Wanted, node->m_value, destination, count, Size);         \
    }

// The same for attributes, whose type and value are laid out in another struct.
#define VR_ATTRIBUTE_READ(Name, Type, Wanted, Size)                                                                    \
    bool IntermediateDocument::Name(const DocumentAttribute* attribute, Type* destination, uint32_t count) const       \
    {                                                                                                                  \
        return attribute != nullptr &&                                                                                 \
            CopyElements(attribute->m_type, Wanted, attribute->m_value, destination, count, Size);                     \
    }

VR_NODE_READ(CopyNodeMatrices, Matrix, kTypeMatrix, 64)
VR_NODE_READ(CopyNodeValues128, void, kTypeValue128, 16)
VR_NODE_READ(CopyNodeFloat2s, float, kTypeFloat2, 8)
VR_NODE_READ(CopyNodeValues64, void, kTypeValue64, 8)
VR_NODE_READ(CopyNodeFloats, float, kTypeFloat, 4)
VR_NODE_READ(CopyNodeInts, int32_t, kTypeInt, 4)
VR_NODE_READ(CopyNodeUInts, uint32_t, kTypeUInt, 4)
VR_NODE_READ(CopyNodeBools, uint32_t, kTypeBool, 4)
VR_ATTRIBUTE_READ(CopyAttributeMatrices, Matrix, kTypeMatrix, 64)
VR_ATTRIBUTE_READ(CopyAttributeValues128, void, kTypeValue128, 16)
VR_ATTRIBUTE_READ(CopyAttributeFloat2s, float, kTypeFloat2, 8)
VR_ATTRIBUTE_READ(CopyAttributeValues64, void, kTypeValue64, 8)
VR_ATTRIBUTE_READ(CopyAttributeFloats, float, kTypeFloat, 4)
VR_ATTRIBUTE_READ(CopyAttributeInts, int32_t, kTypeInt, 4)
VR_ATTRIBUTE_READ(CopyAttributeUInts, uint32_t, kTypeUInt, 4)
VR_ATTRIBUTE_READ(CopyAttributeBools, uint32_t, kTypeBool, 4)

#undef VR_NODE_READ
#undef VR_ATTRIBUTE_READ

bool IntermediateDocument::CopyNodeAsFloat3(const DocumentNode* node, float* destination, uint32_t count) const
{
    return node != nullptr && WidenToFloat3(node->m_type, node->m_value, destination, count);
}

bool IntermediateDocument::CopyNodeAsVector(const DocumentNode* node, Vector* destination, uint32_t count) const
{
    return node != nullptr && WidenToVector(node->m_type, node->m_value, destination, count);
}

bool IntermediateDocument::CopyAttributeAsFloat3(const DocumentAttribute* attribute, float* destination,
                                                 uint32_t count) const
{
    return attribute != nullptr && WidenToFloat3(attribute->m_type, attribute->m_value, destination, count);
}

bool IntermediateDocument::CopyAttributeAsVector(const DocumentAttribute* attribute, Vector* destination,
                                                 uint32_t count) const
{
    return attribute != nullptr && WidenToVector(attribute->m_type, attribute->m_value, destination, count);
}

// Succeeds even when the text had to be cut to the buffer; GetStringLength leaves out the
// terminator, so a full copy needs one byte more.
bool IntermediateDocument::CopyString(const DocumentNode* node, char* buffer, uint32_t size) const
{
    if (!IsNodeType(node, kTypeString) || size == 0)
        return false;
    BoundedCopy(buffer, static_cast<const char*>(node->m_value), size);
    return true;
}

bool IntermediateDocument::CopyBytes(const DocumentNode* node, void* buffer, uint32_t size) const
{
    if (!IsNodeType(node, kTypeBytes))
        return false;
    // Copies the smaller of the two sizes and still returns true, so 10 stored bytes fill a buffer
    // of 4 with the first four. The extent was already checked in ResolveValue.
    const uint32_t n = node->m_size < size ? node->m_size : size;
    if (n != 0)
        std::memcpy(buffer, node->m_value, n);
    return true;
}

// Hands out a pointer into the blob instead of a copy, valid until the document is cleared,
// reloaded or destroyed. The outputs are untouched on failure.
bool IntermediateDocument::GetBytes(const DocumentNode* node, const void*& outBytes, uint32_t& outSize) const
{
    if (!IsNodeType(node, kTypeBytes))
        return false;
    outBytes = node->m_value;
    outSize = node->m_size;
    return true;
}

// The pointer leads to the text of a string or into the blob, and is null for a node without a
// value. For typed values the extent has not been checked.
const void* IntermediateDocument::GetValue(const DocumentNode* node) const
{
    return node != nullptr ? node->m_value : nullptr;
}

// A null name gives the node's first attribute. Neither this nor the attribute walks change
// m_current.
const DocumentAttribute* IntermediateDocument::FindAttribute(const DocumentNode* node, const char* name) const
{
    if (node == nullptr || node->m_attributeCount == 0)
        return nullptr;
    const DocumentAttribute* first = &m_attributes[node->m_firstAttribute];
    if (name == nullptr)
        return first;
    const int64_t index = FindString(name);
    if (index < 0)
        return nullptr;
    for (uint32_t i = 0; i < node->m_attributeCount; ++i) {
        if (first[i].m_name == index)
            return &first[i];
    }
    return nullptr;
}

// Works like FindFirstChild with a separate pool of cursors. The name is kept as a string number,
// with -1 matching every attribute, and the handle returned carries kAttributeCursorBit.
const DocumentAttribute* IntermediateDocument::FindFirstAttribute(const DocumentNode* node, const char* name,
                                                                  int32_t& outCursor)
{
    outCursor = kNoCursor;
    if (node == nullptr || m_freeAttributeCursorCount == 0)
        return nullptr;
    int64_t key = -1;
    if (name != nullptr) {
        key = FindString(name);
        if (key < 0)
            return nullptr;
    }
    const int32_t index = m_freeAttributeCursors[m_freeAttributeCursorCount - 1];
    m_attributeCursors[index] = {node, -1, key, true};
    const DocumentAttribute* attribute = NextAttribute(index | kAttributeCursorBit);
    if (attribute == nullptr) {
        m_attributeCursors[index] = {nullptr, -1, -1, false};
        return nullptr;
    }
    --m_freeAttributeCursorCount;
    outCursor = index | kAttributeCursorBit;
    return attribute;
}

void IntermediateDocument::EndAttributeIteration(int32_t cursor)
{
    AttributeCursor* c = GetAttributeCursor(cursor);
    if (c == nullptr)
        return;
    *c = {nullptr, -1, -1, false};
    // The free list holds bare indices, so the mark is removed before the handle goes back.
    m_freeAttributeCursors[m_freeAttributeCursorCount++] = cursor & 0x7FFFFFFF;
}

const DocumentAttribute* IntermediateDocument::NextAttribute(int32_t cursor)
{
    AttributeCursor* c = GetAttributeCursor(cursor);
    if (c == nullptr)
        return nullptr;
    const int64_t count = c->m_node->m_attributeCount;
    const DocumentAttribute* first = count != 0 ? &m_attributes[c->m_node->m_firstAttribute] : nullptr;
    while (c->m_position < count - 1) {
        ++c->m_position;
        const DocumentAttribute* attribute = &first[c->m_position];
        if (c->m_name < 0 || attribute->m_name == c->m_name)
            return attribute;
    }
    // As with child cursors, the end position equals the count and the cursor stays taken, so
    // PrevAttribute can go back from there.
    c->m_position = count;
    return nullptr;
}

const DocumentAttribute* IntermediateDocument::PrevAttribute(int32_t cursor)
{
    AttributeCursor* c = GetAttributeCursor(cursor);
    if (c == nullptr)
        return nullptr;
    const DocumentAttribute* first =
        c->m_node->m_attributeCount != 0 ? &m_attributes[c->m_node->m_firstAttribute] : nullptr;
    while (c->m_position > 0) {
        --c->m_position;
        const DocumentAttribute* attribute = &first[c->m_position];
        if (c->m_name < 0 || attribute->m_name == c->m_name)
            return attribute;
    }
    // Position -1 lets NextAttribute begin again at the first attribute.
    c->m_position = -1;
    return nullptr;
}

uint32_t IntermediateDocument::GetAttributeNameLength(const DocumentAttribute* attribute) const
{
    return attribute != nullptr ? static_cast<uint32_t>(std::strlen(m_strings[attribute->m_name])) : 0;
}

bool IntermediateDocument::CopyAttributeName(const DocumentAttribute* attribute, char* buffer, uint32_t size) const
{
    if (attribute == nullptr || size == 0)
        return false;
    BoundedCopy(buffer, m_strings[attribute->m_name], size);
    return true;
}

uint32_t IntermediateDocument::GetAttributeElementCount(const DocumentAttribute* attribute) const
{
    return attribute != nullptr ? attribute->m_size : 0;
}

// Gives an empty text rather than null when the attribute is not a string, so the callers can use
// the result without a test.
const char* IntermediateDocument::AttributeText(const DocumentAttribute* attribute) const
{
    if (!IsAttributeType(attribute, kTypeString))
        return "";
    return static_cast<const char*>(attribute->m_value);
}

uint32_t IntermediateDocument::GetAttributeStringLength(const DocumentAttribute* attribute) const
{
    return static_cast<uint32_t>(std::strlen(AttributeText(attribute)));
}

uint32_t IntermediateDocument::GetAttributeStringLength2(const DocumentAttribute* attribute) const
{
    return GetAttributeStringLength(attribute);
}

// The text belongs to the document's string table and lasts only until the next Clear or Load.
const char* IntermediateDocument::GetAttributeString(const DocumentAttribute* attribute) const
{
    return AttributeText(attribute);
}

// Unlike CopyString, an attribute of another type is no failure: the buffer receives an empty text
// and the result is true.
bool IntermediateDocument::CopyAttributeString(const DocumentAttribute* attribute, char* buffer, uint32_t size) const
{
    if (attribute == nullptr || size == 0)
        return false;
    BoundedCopy(buffer, AttributeText(attribute), size);
    return true;
}
