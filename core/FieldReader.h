#pragma once

#include "core/Array.h"
#include "core/AssetReference.h"

#include <cstdint>
#include <string>
#include <vector>

class DataReader;
class PointArray;
struct BoundingVolume;
struct DocumentNode;
struct EntityID;
struct Matrix;
struct TriggerGate;
struct TriggerVolume;
struct Vector;
struct Volume;

// The packed ARGB colour w as (r, g, b, a), each channel / 255.
Vector ColorToVector(uint32_t packed);

// Reads the editor's typed fields under a reader's current node. A field is an "_Object"
// child with the attributes "name" and "type" (a .NET type name); its value is the node's
// own value or its child objects. Every read saves the current node and puts it back, so
// fields may be read in any order.
//
// An absent field gives the default; a field present with another stored type leaves the
// destination as it was. Array reads never go past the elements the field holds.
class FieldReader {
public:
    static constexpr const char* ObjectNodeName = "_Object";
    static constexpr const char* Int32Type = "System.Int32";
    static constexpr const char* UInt32Type = "System.UInt32";
    static constexpr const char* SingleType = "System.Single";
    static constexpr const char* BooleanType = "System.Boolean";
    static constexpr const char* StringType = "System.String";
    static constexpr const char* GuidType = "System.Guid";
    static constexpr const char* EnumType = "System.Enum";
    static constexpr const char* ByteArrayType = "System.Byte[]";
    static constexpr const char* Int32ArrayType = "System.Int32[]";
    static constexpr const char* UInt32ArrayType = "System.UInt32[]";
    static constexpr const char* SingleArrayType = "System.Single[]";
    static constexpr const char* Vector3Type = "Microsoft.DirectX.Vector3";
    static constexpr const char* Vector4Type = "Microsoft.DirectX.Vector4";
    static constexpr const char* Vector3ArrayType = "Microsoft.DirectX.Vector3[]";
    static constexpr const char* MatrixType = "Microsoft.DirectX.Matrix";
    static constexpr const char* ColorType = "System.Drawing.Color";
    static constexpr const char* EnumerableType = "System.Collections.IEnumerable";
    static constexpr const char* AssetReferenceType = "JX.Utility.IntermediateAsset";
    static constexpr const char* VolumeType = "JX.Data.Common.Volume";
    static constexpr const char* TriggerVolumeType = "JX.Data.Common.TriggerVolume";
    static constexpr const char* TriggerGateType = "JX.Data.Common.TriggerGate";
    static constexpr const char* BoundingVolumeType = "JX.Data.Common.BoundingVolume";

    explicit FieldReader(DataReader& reader) : m_reader(reader) { }

    DataReader& GetReader() const { return m_reader; }

    // Object search among the current node's children (exact, case-sensitive names).
    // The first "_Object" with that name and type; null also without a current node.
    const DocumentNode* FindObject(const char* name, const char* typeName);
    // The n-th (from 0) "_Object" with that name, or null. A call for a later n under the same
    // node and name goes on from where the previous one stopped, so a loop over n walks the
    // children once.
    const DocumentNode* FindObjectByName(const char* name, int32_t n);
    int32_t CountObjectsByName(const char* name);
    // The node that carries the type: the current node itself, or one found through its
    // "BaseClass" objects, depth first. When the type sits deeper than a direct "BaseClass"
    // object the current node is left at the object whose "BaseClass" child carried it;
    // otherwise it is unchanged. Null when none carries it.
    const DocumentNode* IsOfType(const char* typeName);

    // Scalar and text fields (name, destination, default).
    void ReadInt(const char* name, int32_t& destination, int32_t defaultValue);
    void ReadUInt(const char* name, uint32_t& destination, uint32_t defaultValue);
    void ReadFloat(const char* name, float& destination, float defaultValue);
    // A 32-bit flag: the stored word as it is.
    void ReadBool(const char* name, uint32_t& destination, uint32_t defaultValue);
    // A "Vector3" field, else a "Vector4" one; two or three stored floats widen with 0.
    void ReadVector(const char* name, Vector& destination, const Vector& defaultValue);
    void ReadColor(const char* name, Vector& destination, const Vector& defaultValue);
    // The packed word; 0 when absent.
    void ReadColorPacked(const char* name, uint32_t& destination);
    // The null id when absent.
    void ReadGuid(const char* name, EntityID& destination);
    // The document's own text (alive as long as the document), or the default.
    const char* GetString(const char* name, const char* defaultValue);
    // Bounded copy into size bytes; the empty text when absent. Nothing for a size of 0.
    void ReadString(const char* name, char* buffer, uint32_t size);
    // The text of the "System.Enum" object's "Value" child, or the default.
    const char* ReadEnum(const char* name, const char* defaultValue);

    // Arrays. Absent: zeros. Elements past those the field holds are zeroed.
    void ReadIntArray(const char* name, int32_t* destination, uint32_t n);
    void ReadUIntPair(const char* name, uint32_t* destination);
    void ReadFloat4(const char* name, float* destination);
    void ReadVectorArray(const char* name, Vector* destination, uint32_t n);
    // The value's byte size / 12 for three-float elements, else / 16; 0 when absent.
    uint32_t CountVectorArray(const char* name);
    // Byte size / 4 of the "EnabledHotBones" field; 0 when absent.
    uint32_t CountEnabledHotBones();
    // The bytes of the "Data" field in place; null and 0 when absent.
    void ReadBytes(const void*& outBytes, uint32_t& outSize);
    // The "Matrix" field; the identity when absent.
    void ReadMatrix(Matrix& destination);

    // Lists: the "Element" objects of an IEnumerable field, in order.
    void ReadEntityIDList(const char* name, EntityIDArray& out);
    // Appends only the references that resolve.
    void ReadAssetReferenceList(const char* name, PointerArray& out);
    // Appends each element's text, cut to maxLength characters.
    void ReadTextList(const char* name, std::vector<std::string>& out, size_t maxLength);
    // The "Actions" list: one ActionData per element, made by the creator registered under
    // the element's "type" attribute and read from the element. Unknown types are skipped.
    void ReadActionList(PointerArray& out);

    // The asset the field's text names, or null.
    AssetHandle ReadAssetReference(const char* name);

    // Geometric records.
    // The current node's "Shape" enum and "Dimensions" vector (default zero); the shape
    // stays as it was when there is no "Shape".
    void ReadVolume(Volume& volume);
    // A "JX.Data.Common.Volume" field; unchanged when absent.
    void ReadVolumeField(const char* name, Volume& volume);
    // The current node's "Matrix" and "Volume" fields.
    void ReadTriggerVolume(TriggerVolume& record);
    // The "TriggerGate" field: its "Matrix", "TriggerVolumeA" and "TriggerVolumeB".
    void ReadTriggerGate(TriggerGate& record);
    // The "Vertices" points and the center of the "BoundingVolume" field.
    void ReadBoundingVolume(PointArray& points);
    // The current node's "Volume" and "Center" fields.
    void ReadBoundingVolumeData(BoundingVolume& record);

private:
    // The text of a node's attribute; null when it has none.
    const char* AttributeText(const DocumentNode* node, const char* name) const;
    bool HasType(const DocumentNode* node, const char* typeName) const;
    const DocumentNode* FindBaseType(const char* typeName, int32_t depth);
    // Match number n (from 0; -1 counts all) among the "_Object" children of parent whose
    // "name" (and "type", unless null) match, searching from child index position with seen
    // matches before it. position is left at the match, seen at the matches counted.
    const DocumentNode* FindObjectChild(const DocumentNode* parent, const char* name, const char* typeName, int32_t n,
                                        uint32_t& position, int32_t& seen);
    // Element i of a list node, with the current node put back.
    const DocumentNode* ListElement(const DocumentNode* list, uint32_t i);

    static constexpr size_t LastNameSize = 64;

    DataReader& m_reader;
    // Where the last FindObjectByName stopped: its node, name, n, and the match's child index.
    const DocumentNode* m_lastParent = nullptr;
    const DocumentNode* m_lastFound = nullptr;
    char m_lastName[LastNameSize] = {};
    int32_t m_lastIndex = -1;
    uint32_t m_lastPosition = 0;
};
