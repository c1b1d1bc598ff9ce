/*
 * Gives ports one typed interface over values kept in different places: in the port itself, in the
 * global Registry, in an entity's own Registry, or behind another node's port. Read decodes the
 * source and takes the references it needs, and Link later turns node ids into pointers. Getters
 * follow connections to the port that holds the value and return a default when something is
 * missing; setters write only to the port's own storage or Registry value and never through a
 * connection. Assign, Compare and AppendTo build on these accessors, and ReleaseResources gives
 * back what Read and the setters acquired.
 */
#include "script/VScriptPort.h"

#include "core/AssetReference.h"
#include "core/MathUtil.h"
#include "core/ObjectToken.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/StringTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/LuaEventArgs.h"
#include "script/VScript.h"
#include "script/VScriptNode.h"
#include "script/VScriptReader.h"
#include "script/VScriptSystem.h"

#include <cstring>
#include <strings.h>

namespace {

// Source numbers in the blob.
constexpr int32_t FileConnected = 0;
constexpr int32_t FileRegistry = 1;
constexpr int32_t FileLiteral = 2;
constexpr int32_t FileEntityRegistry = 3;
constexpr int32_t FileEntityRegistryConnected = 4;

const Vector ZeroVector(0.0f, 0.0f, 0.0f, 0.0f);

} // namespace

// Reads id, type and source number, then a body whose layout depends on the source and, for
// literals, on the type. After a failure the port keeps what it has acquired so far, for
// ReleaseResources to give back.
bool VScriptPort::Read(VScriptReader& reader, VScriptNode* owner)
{
    // The pointers below are overwritten without a check, so anything from an earlier Read has to
    // be released first.
    ReleaseResources();
    m_node = owner;
    int32_t fileSource = -1;
    if (!reader.ReadInt(m_id) || !reader.ReadInt(m_type) || !reader.ReadInt(fileSource))
        return false;
    VScriptSystem& system = VScriptSystem::Instance();
    switch (fileSource) {
    case FileConnected:
        m_source = SourceConnected;
        return reader.ReadInt(m_sourceNodeId) && reader.ReadInt(m_sourcePortId);
    case FileRegistry: {
        m_source = SourceRegistry;
        InternedString* path = nullptr;
        if (!reader.ReadInterned(path))
            return false;
        // The path is resolved once, at load, and its string is then released. A path without a
        // value leaves a null handle, so getters return their defaults and setters do nothing.
        m_registryValue = GetRegistry().GetHandle(VScriptText(path));
        if (m_registryValue != nullptr)
            GetRegistry().AddRef(m_registryValue);
        system.Release(path);
        return true;
    }
    case FileEntityRegistry: {
        m_source = SourceEntityRegistry;
        EntityID id;
        if (!reader.ReadEntityID(id))
            return false;
        // Only the id is stored. The entity is looked up at each access, so it need not exist yet
        // while the graph is being read.
        m_entityID = new EntityID(id);
        return reader.ReadInterned(m_valuePath);
    }
    case FileEntityRegistryConnected:
        m_source = SourceEntityRegistryConnected;
        // The node and port ids name the port that supplies the entity id, not the value; the
        // value is found by the path that follows.
        return reader.ReadInt(m_sourceNodeId) && reader.ReadInt(m_sourcePortId) && reader.ReadInterned(m_valuePath);
    case FileLiteral:
        break;
    default:
        // An unknown source number is not a failure: no further words are read for this port, and
        // its getters return their defaults.
        m_source = SourceNone;
        return true;
    }

    m_source = SourceLiteral;
    switch (m_type) {
    case TypeAsset: {
        InternedString* reference = nullptr;
        if (!reader.ReadInterned(reference))
            return false;
        // A reference that finds no asset still reads successfully and leaves the port with a null
        // asset and no token.
        m_asset = FindAssetByReference(VScriptText(reference));
        system.Release(reference);
        if (m_asset != nullptr) {
            m_assetToken = ObjectTokenTable::Instance().Acquire(ObjectType::Asset, m_asset);
            // Marks the token as the port's own to release, unlike tokens set later by events or
            // assignments, which are borrowed.
            m_ownsAssetToken = true;
        }
        return true;
    }
    case TypeBool: {
        int32_t word = 0;
        const bool ok = reader.ReadInt(word);
        m_bool = word != 0;
        return ok;
    }
    case TypeEntityID: {
        EntityID id;
        if (!reader.ReadEntityID(id))
            return false;
        m_entityID = new EntityID(id);
        return true;
    }
    case TypeFloat:
        return reader.ReadFloats(&m_float, 1);
    case TypeInt:
        return reader.ReadInt(m_int);
    case TypeMatrix: {
        Matrix value;
        // Read into a local first, so a blob that ends inside the matrix leaves nothing allocated.
        if (!reader.ReadFloats(&value.m[0][0], 16))
            return false;
        m_matrix = new Matrix(value);
        return true;
    }
    case TypeString:
        return reader.ReadInterned(m_string);
    case TypeVector: {
        Vector value = ZeroVector;
        // Fills x, y, z and w in one call, which relies on the four members lying next to each
        // other in that order.
        if (!reader.ReadFloats(&value.x, 4))
            return false;
        m_vector = new Vector(value);
        return true;
    }
    default:
        return true;
    }
}

void VScriptPort::Link(const VScript* graph)
{
    // An id without a node, or a null graph, leaves the link null, and reads through this port
    // then give defaults. Other sources have no node to resolve.
    if (m_source == SourceConnected || m_source == SourceEntityRegistryConnected)
        m_sourceNode = graph != nullptr ? graph->FindNode(m_sourceNodeId) : nullptr;
}

// Each pointer is nulled once its resource is gone, so repeated calls release nothing twice. The
// id, type, source and source ids stay as they are.
void VScriptPort::ReleaseResources()
{
    // The system is fetched only when a string is held, so releasing a port without strings does
    // not touch VScriptSystem.
    VScriptSystem* system = (m_string != nullptr || m_valuePath != nullptr) ? &VScriptSystem::Instance() : nullptr;
    if (system != nullptr) {
        system->Release(m_string);
        system->Release(m_valuePath);
    }
    m_string = nullptr;
    m_valuePath = nullptr;
    ReleaseAssetToken();
    m_asset = nullptr;
    delete m_matrix;
    m_matrix = nullptr;
    delete m_vector;
    m_vector = nullptr;
    delete m_entityID;
    m_entityID = nullptr;
    if (m_registryValue != nullptr)
        GetRegistry().ReleaseValue(m_registryValue);
    m_registryValue = nullptr;
    // The link is dropped too, so a connected port needs Link again before it yields a value.
    m_sourceNode = nullptr;
}

void VScriptPort::ReleaseAssetToken()
{
    // A borrowed token is only forgotten; releasing it would give back a reference this port never
    // took.
    if (m_ownsAssetToken)
        ObjectTokenTable::Instance().Release(m_assetToken);
    m_assetToken = 0;
    m_ownsAssetToken = false;
}

// Goes one step back along the connection; null when the port is not linked or the source node has
// no port with that id.
const VScriptPort* VScriptPort::SourcePort() const
{
    return m_sourceNode != nullptr ? m_sourceNode->FindPort(m_sourcePortId) : nullptr;
}

// Walks back to the first port that is not plainly connected, which is this port itself when it
// holds its own value. The result is null if a link is missing.
const VScriptPort* VScriptPort::Follow() const
{
    const VScriptPort* port = this;
    for (int32_t i = 0; port != nullptr && port->m_source == SourceConnected; ++i) {
        // Nodes can be wired in a circle, so the walk is bounded. A chain of exactly
        // MaxChainLength steps still resolves; one that needs another step counts as unresolved.
        if (i == MaxChainLength)
            return nullptr;
        port = port->SourcePort();
    }
    return port;
}

// Finds the value under the port's path in the Registry of an entity whose id is stored here or
// comes from a linked port. Getters pass false for create, so that reading adds nothing to the
// entity; WritableValue passes true, so that a first write makes the value.
RegistryValue* VScriptPort::FindEntityValue(bool create) const
{
    EntityID id;
    if (m_source == SourceEntityRegistry) {
        if (m_entityID == nullptr)
            return nullptr;
        id = *m_entityID;
    } else if (m_source == SourceEntityRegistryConnected) {
        const VScriptPort* holder = SourcePort();
        if (holder == nullptr)
            return nullptr;
        // GetEntityID follows connections by itself and accepts only a literal at the end, so this
        // lookup cannot lead back into FindEntityValue.
        id = holder->GetEntityID();
    } else {
        return nullptr;
    }
    Entity* entity = VScriptFindEntity(id);
    if (entity == nullptr)
        return nullptr;
    const char* path = VScriptText(m_valuePath);
    // An entity without a Registry of its own has no value to read, so its Registry is requested
    // only when a value is to be created.
    RegistryValue* value = entity->HasObjectRegistry() ? entity->GetObjectRegistry().GetHandle(path) : nullptr;
    // A created value keeps the reference it is made with, so it lives as long as the entity's Registry.
    if (value == nullptr && create)
        value = entity->GetObjectRegistry().FindOrCreateValueByPath(path);
    return value;
}

// Converts among the three numeric types; any other literal type counts as 0.
float VScriptPort::LiteralFloat() const
{
    switch (m_type) {
    case TypeBool:
        return m_bool ? 1.0f : 0.0f;
    case TypeFloat:
        return m_float;
    case TypeInt:
        return static_cast<float>(m_int);
    default:
        return 0.0f;
    }
}

int32_t VScriptPort::LiteralInt() const
{
    switch (m_type) {
    case TypeBool:
        return m_bool ? 1 : 0;
    case TypeFloat:
        // Drops the fraction: 2.9 becomes 2.
        return TruncateToInt32(m_float);
    case TypeInt:
        return m_int;
    default:
        return 0;
    }
}

void* VScriptPort::GetAsset() const
{
    const VScriptPort* port = Follow();
    // Only a literal at the end of the chain can supply an asset; a Registry source gives null,
    // and GetAssetToken gives 0 under the same condition.
    return port != nullptr && port->m_source == SourceLiteral ? port->m_asset : nullptr;
}

uint32_t VScriptPort::GetAssetToken() const
{
    const VScriptPort* port = Follow();
    return port != nullptr && port->m_source == SourceLiteral ? port->m_assetToken : 0;
}

// Returns a default id unless the chain ends in a literal that holds one.
EntityID VScriptPort::GetEntityID() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr || port->m_source != SourceLiteral || port->m_entityID == nullptr)
        return EntityID();
    return *port->m_entityID;
}

// Falls back to true, not false: an unresolved port, a missing Registry value or a literal of a
// non-numeric type reads as true, although GetFloat and GetInt give 0 for the same port.
bool VScriptPort::GetBool() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return true;
    switch (port->m_source) {
    case SourceLiteral:
        // Tested as a float, so a literal 0.5 is true even though GetInt would give 0 for it.
        return port->IsNumeric() ? port->LiteralFloat() != 0.0f : true;
    case SourceRegistry:
        return port->m_registryValue != nullptr ? port->m_registryValue->GetBool() : true;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        return value != nullptr ? value->GetBool() : true;
    }
    default:
        return true;
    }
}

// Resolves the port on each call, so a change in a Registry or in a linked port shows up at the
// next read. Whatever cannot be resolved gives 0.
float VScriptPort::GetFloat() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return 0.0f;
    switch (port->m_source) {
    case SourceLiteral:
        return port->LiteralFloat();
    case SourceRegistry:
        return port->m_registryValue != nullptr ? port->m_registryValue->GetFloat() : 0.0f;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        return value != nullptr ? value->GetFloat() : 0.0f;
    }
    default:
        return 0.0f;
    }
}

// Resolved like GetFloat, but an Int literal is returned without passing through a float, which
// would round large values.
int32_t VScriptPort::GetInt() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return 0;
    switch (port->m_source) {
    case SourceLiteral:
        return port->LiteralInt();
    case SourceRegistry:
        return port->m_registryValue != nullptr ? port->m_registryValue->GetInt() : 0;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        return value != nullptr ? value->GetInt() : 0;
    }
    default:
        return 0;
    }
}

// An absent matrix reads as the identity, so a transform by it changes nothing.
Matrix VScriptPort::GetMatrix() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return Matrix::Identity;
    switch (port->m_source) {
    case SourceLiteral:
        return port->m_matrix != nullptr ? *port->m_matrix : Matrix::Identity;
    case SourceRegistry:
        return port->m_registryValue != nullptr ? port->m_registryValue->GetMatrix() : Matrix::Identity;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        return value != nullptr ? value->GetMatrix() : Matrix::Identity;
    }
    default:
        return Matrix::Identity;
    }
}

// Never returns null. The text belongs to the interned string or the Registry value behind the
// port, so a caller that changes that source must secure the text first, as Assign does.
const char* VScriptPort::GetString() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return "";
    const char* text = nullptr;
    switch (port->m_source) {
    case SourceLiteral:
        // A literal of another type gives an empty string; numbers are not turned into text.
        text = port->m_type == TypeString ? VScriptText(port->m_string) : nullptr;
        break;
    case SourceRegistry:
        text = port->m_registryValue != nullptr ? port->m_registryValue->GetString() : nullptr;
        break;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        text = value != nullptr ? value->GetString() : nullptr;
        break;
    }
    default:
        break;
    }
    return text != nullptr ? text : "";
}

// The fallback has all four components zero, w included.
Vector VScriptPort::GetVector() const
{
    const VScriptPort* port = Follow();
    if (port == nullptr)
        return ZeroVector;
    switch (port->m_source) {
    case SourceLiteral:
        return port->m_vector != nullptr ? *port->m_vector : ZeroVector;
    case SourceRegistry:
        return port->m_registryValue != nullptr ? port->m_registryValue->GetVector() : ZeroVector;
    case SourceEntityRegistry:
    case SourceEntityRegistryConnected: {
        const RegistryValue* value = port->FindEntityValue(false);
        return value != nullptr ? value->GetVector() : ZeroVector;
    }
    default:
        return ZeroVector;
    }
}

// Finds where a setter writes when the port is not a literal. A connected port gives null, so
// setting it does nothing and the port it reads from keeps its value.
RegistryValue* VScriptPort::WritableValue()
{
    if (m_source == SourceRegistry)
        return m_registryValue;
    if (m_source == SourceEntityRegistry || m_source == SourceEntityRegistryConnected)
        return FindEntityValue(true);
    return nullptr;
}

// A literal keeps its declared type and takes the value converted: true becomes 1 in an Int port
// and 1.0 in a Float port. Literals of other types ignore the call.
void VScriptPort::SetBool(bool value)
{
    if (m_source == SourceLiteral) {
        if (m_type == TypeBool)
            m_bool = value;
        else if (m_type == TypeInt)
            m_int = value ? 1 : 0;
        else if (m_type == TypeFloat)
            m_float = value ? 1.0f : 0.0f;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetBool(value);
    }
}

// The conversion can lose data: 2.7 is stored as 2 in an Int literal and as true in a Bool one.
void VScriptPort::SetFloat(float value)
{
    if (m_source == SourceLiteral) {
        if (m_type == TypeFloat)
            m_float = value;
        else if (m_type == TypeInt)
            m_int = TruncateToInt32(value);
        else if (m_type == TypeBool)
            m_bool = value != 0.0f;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetFloat(value);
    }
}

// A Float literal holds integers exactly only up to 16777216 in size; 16777217 is stored as
// 16777216.
void VScriptPort::SetInt(int32_t value)
{
    if (m_source == SourceLiteral) {
        if (m_type == TypeInt)
            m_int = value;
        else if (m_type == TypeFloat)
            m_float = static_cast<float>(value);
        else if (m_type == TypeBool)
            m_bool = value != 0;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetInt(value);
    }
}

void VScriptPort::SetMatrix(const Matrix& value)
{
    if (m_source == SourceLiteral) {
        if (m_type != TypeMatrix)
            return;
        // The matrix is allocated on first use and overwritten in place afterwards.
        if (m_matrix == nullptr)
            m_matrix = new Matrix(value);
        else
            *m_matrix = value;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetMatrix(value);
    }
}

void VScriptPort::SetString(const char* text)
{
    if (m_source == SourceLiteral) {
        if (m_type != TypeString)
            return;
        VScriptSystem& system = VScriptSystem::Instance();
        // The new text is interned before the old string is released, because it may point into
        // that very string.
        InternedString* next = system.Intern(text);
        system.Release(m_string);
        m_string = next;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetString(text);
    }
}

void VScriptPort::SetVector(const Vector& value)
{
    if (m_source == SourceLiteral) {
        if (m_type != TypeVector)
            return;
        // Allocated on first use, then reused, so an event that fires often does not allocate each
        // time.
        if (m_vector == nullptr)
            m_vector = new Vector(value);
        else
            *m_vector = value;
    } else if (RegistryValue* target = WritableValue()) {
        target->SetVector(value);
    }
}

void VScriptPort::SetLiteralAsset(void* asset, uint32_t token)
{
    if (m_source != SourceLiteral || m_type != TypeAsset)
        return;
    // Must come before the new token is stored: it gives back an owned token and clears the
    // ownership mark, so the new one is held as borrowed.
    ReleaseAssetToken();
    m_asset = asset;
    m_assetToken = token;
}

void VScriptPort::SetLiteralEntityID(const EntityID& id)
{
    if (m_source != SourceLiteral || m_type != TypeEntityID)
        return;
    if (m_entityID == nullptr)
        m_entityID = new EntityID(id);
    else
        *m_entityID = id;
}

// The target's type picks the getter, and the source converts as that getter does: a String source
// gives 0 to an Int target but true to a Bool one. Assets and entity ids can be assigned only to
// literal targets.
void VScriptPort::Assign(VScriptPort& target, const VScriptPort& source)
{
    switch (target.m_type) {
    case TypeBool:
        target.SetBool(source.GetBool());
        break;
    case TypeFloat:
        target.SetFloat(source.GetFloat());
        break;
    case TypeInt:
        target.SetInt(source.GetInt());
        break;
    case TypeMatrix:
        target.SetMatrix(source.GetMatrix());
        break;
    case TypeString: {
        // The source's text may be the very string the target releases.
        InternedString* keep = VScriptSystem::Instance().Intern(source.GetString());
        target.SetString(VScriptText(keep));
        VScriptSystem::Instance().Release(keep);
        break;
    }
    case TypeVector:
        target.SetVector(source.GetVector());
        break;
    case TypeAsset:
        // Assigning a port to itself would clear its token before it could be read back, so that
        // case is left out. The copied token stays borrowed.
        if (target.m_source == SourceLiteral && &target != &source) {
            target.ReleaseAssetToken();
            target.m_asset = source.GetAsset();
            target.m_assetToken = source.GetAssetToken();
        }
        break;
    case TypeEntityID:
        if (target.m_source == SourceLiteral)
            target.SetLiteralEntityID(source.GetEntityID());
        break;
    default:
        break;
    }
}

// Gives a negative, zero or positive result. For assets, entity ids, matrices and vectors there is
// no order, and -1 only means that they differ.
int32_t VScriptPort::Compare(const VScriptPort& a, const VScriptPort& b)
{
    if (a.IsNumeric() && b.IsNumeric()) {
        if (a.m_type == TypeInt && b.m_type == TypeInt) {
            // Subtracting in 64 bits avoids overflow: -2147483648 against 1 gives -2147483649 and
            // so -1, where a 32-bit difference could not hold the result.
            const int64_t difference = static_cast<int64_t>(a.GetInt()) - b.GetInt();
            return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
        }
        // A Bool port counts as exactly 1 or 0, so a true Bool equals an Int 1 but is less than an
        // Int 5.
        const float x = a.m_type == TypeBool ? (a.GetBool() ? 1.0f : 0.0f) : a.GetFloat();
        const float y = b.m_type == TypeBool ? (b.GetBool() ? 1.0f : 0.0f) : b.GetFloat();
        return x > y ? 1 : (x < y ? -1 : 0);
    }
    if (a.m_type != b.m_type)
        return 1;
    switch (a.m_type) {
    case TypeAsset:
        return a.GetAsset() == b.GetAsset() ? 0 : -1;
    case TypeEntityID:
        return a.GetEntityID() == b.GetEntityID() ? 0 : -1;
    case TypeMatrix: {
        const Matrix x = a.GetMatrix();
        const Matrix y = b.GetMatrix();
        // Elements are compared exactly, without a tolerance, so even a rounding difference makes
        // two matrices unequal.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                if (x.m[r][c] != y.m[r][c])
                    return -1;
        return 0;
    }
    case TypeVector: {
        const Vector x = a.GetVector();
        const Vector y = b.GetVector();
        return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w ? 0 : -1;
    }
    case TypeString:
        // Case is ignored, so "Door" equals "door"; the sign orders the strings for the less-than
        // and greater-than operators.
        return strcasecmp(a.GetString(), b.GetString());
    default:
        return 1;
    }
}

// Adds the port's resolved value as one argument. The return value reports whether the buffer
// grew, which is how a send-event node learns that an argument was not added.
bool VScriptPort::AppendTo(LuaEventArgs& args) const
{
    const uint32_t before = args.GetArgsSize();
    switch (m_type) {
    case TypeAsset:
        // The token travels instead of the pointer; a receiving event node resolves it back into
        // an asset.
        args.AddUnsignedInt(GetAssetToken());
        break;
    case TypeBool:
        // Written as 1 or 0 to suit the receiving event node, which accepts only 1 as true.
        args.AddInt(GetBool() ? 1 : 0);
        break;
    case TypeEntityID:
        args.AddEntityHandle(VScriptFindHandle(GetEntityID()));
        break;
    case TypeFloat:
        args.AddFloat(GetFloat());
        break;
    case TypeInt:
        args.AddInt(GetInt());
        break;
    case TypeMatrix:
        args.AddMatrix(GetMatrix());
        break;
    case TypeString:
        args.AddString(GetString());
        break;
    case TypeVector:
        args.AddVector(GetVector());
        break;
    default:
        // A port of an unknown type has nothing to add, which is not a failure, so the caller goes
        // on with the next port.
        return true;
    }
    return args.GetArgsSize() != before;
}
