#pragma once

#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class LuaEventArgs;
class Registry;
class RegistryValue;
class VScript;
class VScriptNode;
class VScriptReader;
struct InternedString;

// A typed value of a visual-script node: a literal, another node's port, a global Registry
// value or a value of one entity's own Registry. Getters follow connected ports to the end
// of their chain and give the type's default when the value is absent.
class VScriptPort {
public:
    // Sources in memory.
    enum Source : int32_t {
        SourceNone = -1,
        SourceLiteral = 0,
        SourceConnected = 1,
        SourceRegistry = 2,
        SourceEntityRegistry = 3,
        SourceEntityRegistryConnected = 4,
    };
    enum Type : int32_t {
        TypeAsset = 1,
        TypeBool = 2,
        TypeEntityID = 3,
        TypeFloat = 4,
        TypeInt = 5,
        TypeMatrix = 6,
        TypeString = 7,
        TypeVector = 8,
    };
    // Connected ports followed before a chain counts as unresolved (it may loop).
    static constexpr int32_t MaxChainLength = 64;

    VScriptPort() = default;
    ~VScriptPort() { ReleaseResources(); }
    VScriptPort(const VScriptPort&) = delete;
    VScriptPort& operator=(const VScriptPort&) = delete;

    // Reads a port record of the blob; false when the blob ends inside it.
    bool Read(VScriptReader& reader, VScriptNode* owner);
    // Replaces the source node id of sources 1 and 4 by the graph's first node of that id.
    void Link(const VScript* graph);
    // Releases interned strings, owned copies and Registry references.
    void ReleaseResources();

    void* GetAsset() const;
    bool GetBool() const;
    EntityID GetEntityID() const;
    float GetFloat() const;
    int32_t GetInt() const;
    Matrix GetMatrix() const;
    const char* GetString() const;
    Vector GetVector() const;

    void SetBool(bool value);
    void SetFloat(float value);
    void SetInt(int32_t value);
    void SetMatrix(const Matrix& value);
    void SetString(const char* text);
    void SetVector(const Vector& value);
    // Literal asset and entity-id ports only.
    void SetLiteralAsset(void* asset, uint32_t token);
    void SetLiteralEntityID(const EntityID& id);

    // Sets the target from the source by the target's type.
    static void Assign(VScriptPort& target, const VScriptPort& source);
    // Negative, zero or positive like A - B.
    static int32_t Compare(const VScriptPort& a, const VScriptPort& b);
    // Appends the value to the buffer; false when it did not fit.
    bool AppendTo(LuaEventArgs& args) const;

    int32_t GetID() const { return m_id; }
    int32_t GetSource() const { return m_source; }
    int32_t GetType() const { return m_type; }
    VScriptNode* GetNode() const { return m_node; }
    VScriptNode* GetSourceNode() const { return m_sourceNode; }
    const InternedString* GetLiteralString() const { return m_string; }
    const RegistryValue* GetRegistryValue() const { return m_registryValue; }

private:
    // The port at the end of the connected chain (this one when not connected), or null.
    const VScriptPort* Follow() const;
    // The port of the source node that this one names, or null.
    const VScriptPort* SourcePort() const;
    // The value of an entity Registry port (sources 3 and 4), or null; create makes the
    // entity's Registry and the value when absent.
    RegistryValue* FindEntityValue(bool create) const;
    // The asset token a literal at the end of the chain holds, or 0.
    uint32_t GetAssetToken() const;
    bool IsNumeric() const { return m_type == TypeBool || m_type == TypeFloat || m_type == TypeInt; }
    // The numeric literal as float, int or bool; non-numeric literals give 0.
    float LiteralFloat() const;
    int32_t LiteralInt() const;
    void ReleaseAssetToken();
    // The entity Registry value to write, or null when the entity does not exist.
    RegistryValue* WritableValue();

    int32_t m_id = 0;
    int32_t m_source = SourceNone;
    int32_t m_type = 0;
    VScriptNode* m_node = nullptr;
    // Literal values.
    bool m_bool = false;
    float m_float = 0.0f;
    int32_t m_int = 0;
    void* m_asset = nullptr;
    uint32_t m_assetToken = 0;
    bool m_ownsAssetToken = false;
    InternedString* m_string = nullptr;
    Matrix* m_matrix = nullptr;
    Vector* m_vector = nullptr;
    // Literal entity ids and the stored id of source 3.
    EntityID* m_entityID = nullptr;
    // Sources 1 and 4.
    int32_t m_sourceNodeId = 0;
    VScriptNode* m_sourceNode = nullptr;
    int32_t m_sourcePortId = 0;
    // Source 2, holding one reference.
    RegistryValue* m_registryValue = nullptr;
    // Sources 3 and 4.
    InternedString* m_valuePath = nullptr;
};
