/*
 * Reads typed fields out of a document, relative to the reader's current node. A field is a child
 * object node picked by its "name" and "type" attributes; FindObjectChild does that matching for
 * single fields, repeated names and counts. The typed reads find the node, then copy its value or
 * fall back to a default. Reads of nested records and lists make the inner node current before
 * looking up its fields, so the current node is state shared by all of them, and SavedNode puts it
 * back when each read ends. IsOfType is the exception: on success it leaves the current node where
 * its search stopped.
 */
#include "core/FieldReader.h"

#include "core/ActionDataRegistry.h"
#include "core/DataReader.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/PointArray.h"
#include "core/Vector.h"
#include "core/Volume.h"

#include <cstring>

namespace {

// Deepest "BaseClass" chain followed: the search recurses once per level.
constexpr int32_t MaxBaseClassDepth = 64;

// Puts the reader's current node back when the scope ends.
class SavedNode {
public:
    explicit SavedNode(DataReader& reader) : m_reader(reader), m_node(reader.GetCurrentNode()) { }
    // Runs on early returns too, and nested guards unwind innermost first, so each caller finds
    // the node it had set.
    ~SavedNode() { m_reader.SetCurrentNode(m_node); }
    SavedNode(const SavedNode&) = delete;
    SavedNode& operator=(const SavedNode&) = delete;

    const DocumentNode* Get() const { return m_node; }

private:
    DataReader& m_reader;
    const DocumentNode* m_node;
};

// Tested before single-element copies, so a field with no elements leaves its destination as it
// was instead of taking the default.
bool HasElements(const DataReader& reader, const DocumentNode* node, uint32_t count)
{
    return reader.GetElementCount(node) >= count;
}

uint32_t Smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Null for a value that is not text, which lets callers treat a wrongly typed field without a
// separate test. The pointer is the reader's own value, not a copy.
const char* NodeText(const DataReader& reader, const DocumentNode* node)
{
    return reader.IsNodeString(node) ? static_cast<const char*>(reader.GetValue(node)) : nullptr;
}

// One element of the field (name, type) through the reader's typed copy; the default when the
// field is absent, the destination untouched when its stored type differs.
template <typename T>
void ReadOne(FieldReader& fields, const char* name, const char* typeName, T& destination, const T& defaultValue,
             bool (DataReader::*copy)(const DocumentNode*, T*, uint32_t) const)
{
    // The copy function must suit the value type stored under typeName: when it refuses the node,
    // nothing is written and no default is applied.
    DataReader& reader = fields.GetReader();
    SavedNode saved(reader);
    const DocumentNode* node = fields.FindObject(name, typeName);
    if (node == nullptr)
        destination = defaultValue;
    else if (HasElements(reader, node, 1))
        (reader.*copy)(node, &destination, 1);
}

} // namespace

// Unpacks alpha, red, green, blue from the high byte down into x = red, y = green, z = blue, w =
// alpha, each scaled to 0..1. For example 0x80FF4000 gives x = 255/255 = 1, y = 64/255 = 0.251, z
// = 0 and w = 128/255 = 0.502.
Vector ColorToVector(uint32_t packed)
{
    const float scale = 1.0f / 255.0f;
    return Vector(static_cast<float>((packed >> 16) & 0xFFu) * scale, static_cast<float>((packed >> 8) & 0xFFu) * scale,
                  static_cast<float>(packed & 0xFFu) * scale, static_cast<float>(packed >> 24) * scale);
}

// Null when the attribute is absent; an attribute of another type reads as the empty text, so it
// fails the name and type comparisons unless they ask for empty text.
const char* FieldReader::AttributeText(const DocumentNode* node, const char* name) const
{
    const DocumentAttribute* attribute = m_reader.FindAttribute(node, name);
    return attribute != nullptr ? m_reader.GetAttributeString(attribute) : nullptr;
}

// Walks the object children from position and returns the match numbered n, counting from seen.
// Both are updated: on a match, position is that child's index and seen equals n, which is what
// lets FindObjectByName resume a walk. A null typeName accepts objects of every type.
const DocumentNode* FieldReader::FindObjectChild(const DocumentNode* parent, const char* name, const char* typeName,
                                                 int32_t n, uint32_t& position, int32_t& seen)
{
    if (parent == nullptr || name == nullptr)
        return nullptr;
    // FindChildFrom moves position onto the child it returns, so the step must add one first or
    // the same child would be found again.
    for (const DocumentNode* child = m_reader.FindChildFrom(parent, ObjectNodeName, position); child != nullptr;
         ++position, child = m_reader.FindChildFrom(parent, ObjectNodeName, position)) {
        const char* childName = AttributeText(child, "name");
        if (childName == nullptr || std::strcmp(childName, name) != 0)
            continue;
        if (typeName != nullptr) {
            const char* childType = AttributeText(child, "type");
            if (childType == nullptr || std::strcmp(childType, typeName) != 0)
                continue;
        }
        if (seen == n)
            return child;
        ++seen;
    }
    return nullptr;
}

const DocumentNode* FieldReader::FindObject(const char* name, const char* typeName)
{
    // A null type would mean "any type" to FindObjectChild, so it is refused here; use
    // FindObjectByName for that.
    if (typeName == nullptr)
        return nullptr;
    uint32_t position = 0;
    int32_t seen = 0;
    return FindObjectChild(m_reader.GetCurrentNode(), name, typeName, 0, position, seen);
}

// Finds the object numbered n (from 0) among those with this name, whatever their type. It
// remembers its last match, so asking for 0, 1, 2 and so on under one parent scans the children
// once instead of restarting each time.
const DocumentNode* FieldReader::FindObjectByName(const char* name, int32_t n)
{
    const DocumentNode* parent = m_reader.GetCurrentNode();
    if (n < 0 || parent == nullptr || name == nullptr)
        return nullptr;
    uint32_t position = 0;
    int32_t seen = 0;
    // Go on from the last match when it is still where it was found.
    uint32_t last = m_lastPosition;
    // Resuming needs the same parent, the same name and a higher index, and the remembered child
    // must still sit at its old position. If match 2 was at position 5, a request for 3 starts at
    // position 6 with seen = 3, so the next match is the answer. A request for the same or a lower
    // index starts from the beginning.
    if (parent == m_lastParent && n > m_lastIndex && std::strcmp(name, m_lastName) == 0 &&
        m_reader.FindChildFrom(parent, ObjectNodeName, last) == m_lastFound && last == m_lastPosition) {
        position = m_lastPosition + 1;
        seen = m_lastIndex + 1;
    }
    const DocumentNode* found = FindObjectChild(parent, name, nullptr, n, position, seen);
    // Cleared before the result is known: parent is not null here, so a null m_lastParent can't
    // match, and a failed search or a name too long for m_lastName leaves nothing to resume from.
    m_lastParent = nullptr;
    if (found != nullptr && std::strlen(name) < LastNameSize) {
        m_lastParent = parent;
        m_lastFound = found;
        std::memcpy(m_lastName, name, std::strlen(name) + 1);
        m_lastIndex = n;
        m_lastPosition = position;
    }
    return found;
}

int32_t FieldReader::CountObjectsByName(const char* name)
{
    uint32_t position = 0;
    int32_t seen = 0;
    // seen starts at 0 and only rises, so it never equals -1: nothing is returned early and every
    // match is counted.
    FindObjectChild(m_reader.GetCurrentNode(), name, nullptr, -1, position, seen);
    return seen;
}

bool FieldReader::HasType(const DocumentNode* node, const char* typeName) const
{
    const char* type = AttributeText(node, "type");
    return type != nullptr && std::strcmp(type, typeName) == 0;
}

// Depth-first search of the current node and its "BaseClass" objects. On success the current node
// stays at the node that matched, if it is the starting one, or else at the node directly holding
// the matching base.
const DocumentNode* FieldReader::FindBaseType(const char* typeName, int32_t depth)
{
    const DocumentNode* node = m_reader.GetCurrentNode();
    if (node == nullptr)
        return nullptr;
    if (HasType(node, typeName))
        return node;
    // The node at the deepest level is still tested against the type; only its bases are left out.
    // This bounds the recursion whatever the document contains.
    if (depth >= MaxBaseClassDepth)
        return nullptr;
    const int32_t count = CountObjectsByName("BaseClass");
    for (int32_t i = 0; i < count; ++i) {
        const DocumentNode* base = FindObjectByName("BaseClass", i);
        if (base == nullptr)
            break;
        if (HasType(base, typeName))
            return base;
        // The recursive call works on the current node, so the base has to be made current first.
        m_reader.SetCurrentNode(base);
        if (const DocumentNode* found = FindBaseType(typeName, depth + 1))
            return found;
        // Back to this level before the next turn, because FindObjectByName looks under the
        // current node and would otherwise search the base just rejected.
        m_reader.SetCurrentNode(node);
    }
    return nullptr;
}

// Returns the node carrying the type, or null with the current node unchanged. After a success the
// caller must restore the current node itself if it needs the old one.
const DocumentNode* FieldReader::IsOfType(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    const DocumentNode* saved = m_reader.GetCurrentNode();
    const DocumentNode* found = FindBaseType(typeName, 0);
    if (found == nullptr)
        m_reader.SetCurrentNode(saved);
    return found;
}

void FieldReader::ReadInt(const char* name, int32_t& destination, int32_t defaultValue)
{
    ReadOne(*this, name, Int32Type, destination, defaultValue, &DataReader::CopyNodeInts);
}

void FieldReader::ReadUInt(const char* name, uint32_t& destination, uint32_t defaultValue)
{
    ReadOne(*this, name, UInt32Type, destination, defaultValue, &DataReader::CopyNodeUInts);
}

void FieldReader::ReadFloat(const char* name, float& destination, float defaultValue)
{
    ReadOne(*this, name, SingleType, destination, defaultValue, &DataReader::CopyNodeFloats);
}

// The value is widened to a 32-bit word by CopyNodeBools, so the destination is a uint32_t and not
// a bool.
void FieldReader::ReadBool(const char* name, uint32_t& destination, uint32_t defaultValue)
{
    ReadOne(*this, name, BooleanType, destination, defaultValue, &DataReader::CopyNodeBools);
}

// A three-component field wins over a four-component one of the same name. With three stored
// floats, CopyNodeAsVector sets w to 0.
void FieldReader::ReadVector(const char* name, Vector& destination, const Vector& defaultValue)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, Vector3Type);
    if (node == nullptr)
        node = FindObject(name, Vector4Type);
    if (node == nullptr)
        destination = defaultValue;
    else if (HasElements(m_reader, node, 1))
        m_reader.CopyNodeAsVector(node, &destination, 1);
}

// Colours are stored as one signed integer; the cast to unsigned keeps its bits, so an alpha of
// 128 or more, which makes the integer negative, still unpacks correctly.
void FieldReader::ReadColor(const char* name, Vector& destination, const Vector& defaultValue)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, ColorType);
    int32_t packed = 0;
    if (node == nullptr)
        destination = defaultValue;
    else if (HasElements(m_reader, node, 1) && m_reader.CopyNodeInts(node, &packed, 1))
        destination = ColorToVector(static_cast<uint32_t>(packed));
}

// Gives the same packed word that ReadColor expands, with 0 for an absent field.
void FieldReader::ReadColorPacked(const char* name, uint32_t& destination)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, ColorType);
    int32_t packed = 0;
    if (node == nullptr)
        destination = 0;
    else if (HasElements(m_reader, node, 1) && m_reader.CopyNodeInts(node, &packed, 1))
        destination = static_cast<uint32_t>(packed);
}

// An absent field gives the null id, while a field that isn't text leaves the destination alone.
// The text may be either form SetFromString knows.
void FieldReader::ReadGuid(const char* name, EntityID& destination)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, GuidType);
    if (node == nullptr)
        destination = EntityID();
    else if (const char* text = NodeText(m_reader, node))
        destination.SetFromString(text);
}

const char* FieldReader::GetString(const char* name, const char* defaultValue)
{
    SavedNode saved(m_reader);
    // A field stored as something other than text yields the default too, unlike the reads that
    // leave their destination untouched.
    const char* text = NodeText(m_reader, FindObject(name, StringType));
    return text != nullptr ? text : defaultValue;
}

void FieldReader::ReadString(const char* name, char* buffer, uint32_t size)
{
    // With no room for even a terminator, the empty text for an absent field could not be written.
    if (buffer == nullptr || size == 0)
        return;
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, StringType);
    if (node == nullptr)
        buffer[0] = '\0';
    else
        m_reader.CopyString(node, buffer, size);
}

const char* FieldReader::ReadEnum(const char* name, const char* defaultValue)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, EnumType);
    if (node == nullptr)
        return defaultValue;
    // An enum keeps its text in a "Value" child, not in the field node itself. FindChild moves the
    // current node to that child, so the guard above is needed here.
    const char* text = NodeText(m_reader, m_reader.FindChild(node, "Value"));
    return text != nullptr ? text : defaultValue;
}

void FieldReader::ReadIntArray(const char* name, int32_t* destination, uint32_t n)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, Int32ArrayType);
    if (node == nullptr) {
        std::memset(destination, 0, n * sizeof(int32_t));
        return;
    }
    // Copies what fits and clears the rest: with n = 4 and 2 stored elements, entries 2 and 3
    // become 0; with 6 stored, the last 2 are ignored. A value of another type leaves the whole
    // array as it was.
    const uint32_t stored = Smaller(n, m_reader.GetElementCount(node));
    if (m_reader.IsNodeInt(node) && m_reader.CopyNodeInts(node, destination, stored))
        std::memset(destination + stored, 0, (n - stored) * sizeof(int32_t));
}

// destination must hold two words. A single stored element fills the first and leaves the second
// 0.
void FieldReader::ReadUIntPair(const char* name, uint32_t* destination)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, UInt32ArrayType);
    if (node == nullptr) {
        destination[0] = destination[1] = 0;
        return;
    }
    const uint32_t stored = Smaller(2, m_reader.GetElementCount(node));
    if (m_reader.IsNodeUInt(node) && m_reader.CopyNodeUInts(node, destination, stored)) {
        for (uint32_t i = stored; i < 2; ++i)
            destination[i] = 0;
    }
}

// destination must hold four floats; missing ones become 0, so 3 stored values leave the last at
// 0.
void FieldReader::ReadFloat4(const char* name, float* destination)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, SingleArrayType);
    if (node == nullptr) {
        for (uint32_t i = 0; i < 4; ++i)
            destination[i] = 0.0f;
        return;
    }
    const uint32_t stored = Smaller(4, m_reader.GetElementCount(node));
    if (m_reader.IsNodeFloat(node) && m_reader.CopyNodeFloats(node, destination, stored)) {
        for (uint32_t i = stored; i < 4; ++i)
            destination[i] = 0.0f;
    }
}

void FieldReader::ReadVectorArray(const char* name, Vector* destination, uint32_t n)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, Vector3ArrayType);
    // Staying at 0 for an absent field makes the final loop clear the whole array; otherwise that
    // loop clears only the entries past the stored ones.
    uint32_t stored = 0;
    if (node != nullptr) {
        stored = Smaller(n, m_reader.GetElementCount(node));
        // Two, three and four floats per element are accepted, since CopyNodeAsVector widens them
        // all. Another value type returns early with the array untouched.
        const bool vectors = m_reader.IsNodeFloat4(node) || m_reader.IsNodeFloat3(node) || m_reader.IsNodeFloat2(node);
        if (!vectors || !m_reader.CopyNodeAsVector(node, destination, stored))
            return;
    }
    for (uint32_t i = stored; i < n; ++i)
        destination[i] = Vector::ZeroVector;
}

uint32_t FieldReader::CountVectorArray(const char* name)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, Vector3ArrayType);
    if (node == nullptr)
        return 0;
    // Counted from the byte size, so 48 bytes of three-float elements give 48 / 12 = 4, and 64
    // bytes of four-float ones 64 / 16 = 4. A value running past the document's data has size 0
    // and so counts as empty, which keeps callers from sizing an array by it.
    return m_reader.GetValueByteSize(node) / (m_reader.IsNodeFloat3(node) ? 12u : 16u);
}

uint32_t FieldReader::CountEnabledHotBones()
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject("EnabledHotBones", Int32ArrayType);
    // Four bytes per integer: 20 bytes count as 5.
    return node != nullptr ? m_reader.GetValueByteSize(node) / 4u : 0u;
}

// Hands out the "Data" field's bytes in place, so the pointer must not be used after the
// document's data is gone.
void FieldReader::ReadBytes(const void*& outBytes, uint32_t& outSize)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject("Data", ByteArrayType);
    if (node == nullptr) {
        outBytes = nullptr;
        outSize = 0;
        return;
    }
    // Locals take the result first, so a refused read leaves both outputs as the caller set them.
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (m_reader.GetBytes(node, bytes, size)) {
        outBytes = bytes;
        outSize = size;
    }
}

void FieldReader::ReadMatrix(Matrix& destination)
{
    ReadOne(*this, "Matrix", MatrixType, destination, Matrix::Identity, &DataReader::CopyNodeMatrices);
}

// Makes the list current just for the lookup, as FindObjectByName searches there. Callers ask for
// rising indices, so each lookup resumes from the previous one.
const DocumentNode* FieldReader::ListElement(const DocumentNode* list, uint32_t i)
{
    SavedNode saved(m_reader);
    m_reader.SetCurrentNode(list);
    return FindObjectByName("Element", static_cast<int32_t>(i));
}

void FieldReader::ReadEntityIDList(const char* name, EntityIDArray& out)
{
    SavedNode saved(m_reader);
    const DocumentNode* list = FindObject(name, EnumerableType);
    // Counts children of every kind, so it is an upper limit on the "Element" objects rather than
    // their exact number.
    const uint32_t count = m_reader.GetChildCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = NodeText(m_reader, ListElement(list, i));
        if (text == nullptr)
            continue;
        EntityID id;
        id.SetFromString(text);
        // Appends without clearing out, and skipped elements leave no gap, so positions in out may
        // differ from those in the list.
        out.Add(id);
    }
}

void FieldReader::ReadAssetReferenceList(const char* name, PointerArray& out)
{
    SavedNode saved(m_reader);
    const DocumentNode* list = FindObject(name, EnumerableType);
    const uint32_t count = m_reader.GetChildCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        // References that resolve to no asset are dropped instead of being stored as null.
        if (AssetHandle asset = FindAssetByReference(NodeText(m_reader, ListElement(list, i))))
            out.Add(asset);
    }
}

void FieldReader::ReadTextList(const char* name, std::vector<std::string>& out, size_t maxLength)
{
    SavedNode saved(m_reader);
    const DocumentNode* list = FindObject(name, EnumerableType);
    const uint32_t count = m_reader.GetChildCount(list);
    // Each text is cut to maxLength characters: with a limit of 4, "abcdef" is stored as "abcd".
    // Elements that aren't text are skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (const char* text = NodeText(m_reader, ListElement(list, i)))
            out.emplace_back(text, strnlen(text, maxLength));
}

void FieldReader::ReadActionList(PointerArray& out)
{
    SavedNode saved(m_reader);
    const DocumentNode* list = FindObject("Actions", EnumerableType);
    const uint32_t count = m_reader.GetChildCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        const DocumentNode* element = ListElement(list, i);
        // The element's "type" attribute selects the creator; an element whose type has none
        // registered is skipped.
        ActionDataRegistry::Creator create = ActionDataRegistry::Find(AttributeText(element, "type"));
        ActionData* action = create != nullptr ? create() : nullptr;
        if (action == nullptr)
            continue;
        // The action reads its own fields relative to the current node, so its element must be
        // current during Read.
        m_reader.SetCurrentNode(element);
        action->Read(m_reader);
        m_reader.SetCurrentNode(saved.Get());
        // The action belongs to this loop until Add accepts it; a refused one is deleted here or
        // it would leak. Accepted ones are left to the holder of out.
        if (!out.Add(action))
            delete action;
    }
}

AssetHandle FieldReader::ReadAssetReference(const char* name)
{
    SavedNode saved(m_reader);
    return FindAssetByReference(NodeText(m_reader, FindObject(name, AssetReferenceType)));
}

// Expects the volume's own node to be current. Without a readable "Shape" the old shape stays,
// whereas absent dimensions become zero.
void FieldReader::ReadVolume(Volume& volume)
{
    SavedNode saved(m_reader);
    if (const char* shape = ReadEnum("Shape", nullptr))
        volume.m_shape = ShapeFromName(shape);
    ReadVector("Dimensions", volume.m_dimensions, Vector::ZeroVector);
}

// Steps into the named field and reads it there; an absent field leaves the volume unchanged.
void FieldReader::ReadVolumeField(const char* name, Volume& volume)
{
    SavedNode saved(m_reader);
    const DocumentNode* node = FindObject(name, VolumeType);
    if (node == nullptr)
        return;
    m_reader.SetCurrentNode(node);
    ReadVolume(volume);
}

void FieldReader::ReadTriggerVolume(TriggerVolume& record)
{
    SavedNode saved(m_reader);
    ReadMatrix(record.m_matrix);
    ReadVolumeField("Volume", record.m_volume);
}

// An absent gate leaves the whole record alone, and an absent side leaves just that side alone.
void FieldReader::ReadTriggerGate(TriggerGate& record)
{
    SavedNode saved(m_reader);
    const DocumentNode* gate = FindObject("TriggerGate", TriggerGateType);
    if (gate == nullptr)
        return;
    m_reader.SetCurrentNode(gate);
    ReadMatrix(record.m_matrix);
    if (const DocumentNode* a = FindObject("TriggerVolumeA", TriggerVolumeType)) {
        m_reader.SetCurrentNode(a);
        ReadTriggerVolume(record.m_volumeA);
        // Both volumes are children of the gate, so it must be current again before the second one
        // is looked up.
        m_reader.SetCurrentNode(gate);
    }
    if (const DocumentNode* b = FindObject("TriggerVolumeB", TriggerVolumeType)) {
        m_reader.SetCurrentNode(b);
        ReadTriggerVolume(record.m_volumeB);
    }
}

void FieldReader::ReadBoundingVolume(PointArray& points)
{
    SavedNode saved(m_reader);
    const uint32_t count = CountVectorArray("Vertices");
    // The points are resized before the read because ReadVectorArray writes all count entries. If
    // Resize fails the vertices are skipped, but the centre below is still read.
    if (points.Resize(static_cast<int32_t>(count)) && count > 0)
        ReadVectorArray("Vertices", points.GetPoints(), count);
    if (const DocumentNode* bounds = FindObject("BoundingVolume", BoundingVolumeType)) {
        BoundingVolume data;
        m_reader.SetCurrentNode(bounds);
        ReadBoundingVolumeData(data);
        // Only the centre is carried over; the shape and dimensions read into data are discarded.
        points.GetBoundingVolume().m_center = data.m_center;
    }
}

// Expects the bounding volume's node to be current; an absent centre becomes the zero vector.
void FieldReader::ReadBoundingVolumeData(BoundingVolume& record)
{
    SavedNode saved(m_reader);
    ReadVolumeField("Volume", record.m_volume);
    ReadVector("Center", record.m_center, Vector::ZeroVector);
}
