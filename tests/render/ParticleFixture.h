/*
 * Lets particle tests describe assets in code, load them through the engine's own load routines
 * and read back the vertex bytes that emitters build. A Def gathers field writers and turns into
 * the callable that Definition passes to the document writer. The fixture keeps the bytes of each
 * loaded asset in its lists and enters their address in a key map, from which it answers as the
 * installed asset lookup. Emitters, document assets and graphics assets are released in that order
 * at the end of a test, before the earlier lookup is put back.
 */
#pragma once

#include "core/AssetReference.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "core/Random.h"
#include "platform/gpu/headless/Resources.h"
#include "render/EffectList.h"
#include "render/MaterialAsset.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEffect.h"
#include "render/ParticleEmitter.h"
#include "render/RenderAssetTypes.h"
#include "support/GraphicsAssetWriter.h"
#include "support/ParticleDocumentWriter.h"

#include "RendererFixture.h"

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A camera at the position looking along look with up, as a camera matrix.
inline Matrix Camera(const Vector& position, const Vector& look, const Vector& up)
{
    // The constructor takes up before look, the reverse of this function's parameters. Both are
    // Vectors, so a swap would still compile and give another orientation.
    Matrix m(up, look);
    m.SetTranslationFromVector(position);
    return m;
}

// The root fields of an emitter definition, added in order.
class Def {
public:
    using NodeId = DocumentWriter::NodeId;

    Def& Single(const char* name, float value)
    {
        // The capture copies the pointer, not the characters, so name has to stay alive until the
        // definition is written. String literals do; the c_str() of a temporary would not.
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddSingle(root, name, value); });
    }
    Def& Vec(const char* name, float x, float y, float z)
    {
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddVector3(root, name, x, y, z); });
    }
    Def& Bool(const char* name, bool value)
    {
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddBoolean(root, name, value); });
    }
    Def& Enum(const char* name, const char* text)
    {
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddEnum(root, name, text); });
    }
    Def& Frames(uint32_t minimum, uint32_t maximum)
    {
        return Add([=](DocumentWriter& doc, NodeId root) {
            // The array holds two entries, minimum first.
            doc.AddUInt32Array(root, "RandomStartFrame", {minimum, maximum});
        });
    }
    Def& Positions(std::vector<float> xyz)
    {
        // The vector is captured by copy, so the stored field does not depend on the caller's
        // list.
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddVector3Array(root, "StartPositions", xyz); });
    }
    Def& Reference(const char* name, std::string text)
    {
        // Unlike name, text is a std::string and is copied into the field, so a reference built on
        // the fly can be passed.
        return Add([=](DocumentWriter& doc, NodeId root) { doc.AddAssetReference(root, name, text); });
    }
    // BirthRate, EffectLifetime and ParticleLifetime.
    Def& Rates(float birthRate, float effectLifetime, float particleLifetime)
    {
        return Single("BirthRate", birthRate)
            .Single("EffectLifetime", effectLifetime)
            .Single("ParticleLifetime", particleLifetime);
    }

    // Makes a callable that replays the fields in the order they were added. It stays usable after
    // the Def is gone, even a temporary one, and does not see fields added later. A name added
    // twice is written twice.
    operator std::function<void(DocumentWriter&, NodeId)>() const
    {
        // The local copy is what the lambda captures. Using m_fields inside it would capture this
        // and tie the callable to the Def's lifetime.
        auto fields = m_fields;
        return [fields](DocumentWriter& doc, NodeId root) {
            for (const auto& field : fields)
                field(doc, root);
        };
    }

private:
    // Returns the Def itself so calls can be chained: Rates(10, 0, 2) appends three entries
    // through Single.
    Def& Add(std::function<void(DocumentWriter&, NodeId)> field)
    {
        m_fields.push_back(std::move(field));
        return *this;
    }
    std::vector<std::function<void(DocumentWriter&, NodeId)>> m_fields;
};

// Particle definitions ("PrtEff") and systems ("PrtEmit") loaded from documents the test
// writes, found by name through asset references; the renderer's device and dynamic buffers
// made, the effect list started on it and the global Random seeded with 0.
class ParticleFixture : public RendererFixture, public AssetKeyLookup {
protected:
    using Fields = std::function<void(DocumentWriter&, DocumentWriter::NodeId)>;

    void SetUp() override
    {
        RendererFixture::SetUp();
        // LoadGraphics and TearDown use the type table's entries without a null check, so the
        // types are registered before a test can load an asset.
        RenderAssetTypes::Register();
        // On failure the ASSERT leaves SetUp at this point. GoogleTest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(Renderer::Instance().InitDevice());
        // Init makes the asset database, which registers itself as the lookup.
        EffectList::ResetForTests();
        EffectList::Instance().Init();
        // Has to follow Init, or the asset database would take the lookup over again. The value
        // returned here is what TearDown puts back.
        m_previousLookup = SetAssetKeyLookup(this);
        // Gives each test the same random sequence, whatever ran before it.
        Random::GetShared().Clear();
    }

    // Users go before the things they use: effects and emitters first, then definitions and
    // systems, then graphics assets, with the lookup and the base fixture last. Freeing asset
    // bytes earlier would leave live emitters with a definition whose storage is gone.
    void TearDown() override
    {
        EffectList::ResetForTests();
        for (Emitter& e : m_emitters)
            if (e.m_emitter != nullptr)
                e.m_emitter->Release();
        m_emitters.clear();
        for (auto& [bytes, type] : m_assets) {
            // Describes the same stored bytes that were loaded, so Unload gets the addresses that
            // Load was given.
            AssetData data{bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0};
            (type == AssetTypeTable::TypePrtEff ? ParticleSystemAsset::Unload : ParticleEmitterAsset::Unload)(data);
        }
        m_assets.clear();
        for (GraphicsAssetWriter::Bytes& bytes : m_materials) {
            AssetData data{bytes.m_cpu.data(), static_cast<uint32_t>(bytes.m_cpu.size()), bytes.m_gpu.data(),
                           static_cast<uint32_t>(bytes.m_gpu.size())};
            // A type may have no unload routine, hence the test; the load routine is called
            // unconditionally in LoadGraphics.
            if (AssetUnloadRoutine unload = AssetTypeTable::Get(bytes.m_type)->m_unload)
                unload(data);
        }
        m_materials.clear();
        SetAssetKeyLookup(m_previousLookup);
        RendererFixture::TearDown();
    }

    // Returns null for a key no test asset was entered under, so a reference to an unknown name
    // finds nothing.
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        const auto found = m_byKey.find(key);
        return found != m_byKey.end() ? found->second : nullptr;
    }

    // An emitter definition named name ("name.PrtEff" in references).
    AssetHandle Definition(const std::string& name, const Fields& fields,
                           const std::vector<particle_documents::Track>& tracks = {})
    {
        return LoadDocument(AssetTypeTable::TypePrtEff, name, particle_documents::Definition(fields, tracks));
    }
    const ParticleSystemAsset* DefinitionOf(AssetHandle handle) { return ParticleSystemAsset::Get(handle); }

    // A particle system naming the definitions ("name.PrtEmit" in references).
    AssetHandle System(const std::string& name, const std::vector<std::string>& definitions)
    {
        DocumentWriter doc("ParticleEmitter");
        const auto list = doc.AddEnumerable(doc.Root(), "Effects");
        // Each name gets an element of its own, so a definition listed twice appears twice, and an
        // empty list leaves "Effects" without elements. Callers pass the bare name: "Spark" is
        // written as "Spark.PrtEff".
        for (const std::string& definition : definitions) {
            const auto element = doc.AddObject(list, "Element", FieldReader::AssetReferenceType);
            doc.SetString(element, definition + ".PrtEff");
        }
        return LoadDocument(AssetTypeTable::TypePrtEmit, name, doc);
    }

    // A material ("name.SParams" in references) with the blend-mode word.
    AssetHandle Material(const std::string& name, uint32_t blendMode)
    {
        GraphicsAssetWriter::Material material;
        // The blend-mode word travels in the writer's m_alphaTest member.
        material.m_alphaTest = blendMode;
        return LoadGraphics(AssetTypeTable::TypeSParams, name, GraphicsAssetWriter::Write(material));
    }

    // A model ("name.Model" in references) of two sub-meshes of four vertices, a unit box.
    AssetHandle Model(const std::string& name)
    {
        GraphicsAssetWriter::Model model;
        model.m_bounds = {0, 0, 0, 1, 1, 1, 1, 0};
        for (int i = 0; i < 2; ++i) {
            GraphicsAssetWriter::Mesh mesh;
            // One element, a three-float position at offset 0, which makes a vertex 12 bytes long.
            mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
            mesh.m_vertexCount = 4;
            mesh.m_indexCount = 4;
            // These are the bytes of four 16-bit indices, low byte first: 0, 1, 2, 3.
            mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
            // 48 bytes are 4 vertices of 12 bytes. The second number is the stride and has to
            // match the declaration; the byte value 1 is only filler.
            mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}};
            model.m_meshes.push_back(mesh);
        }
        return LoadGraphics(AssetTypeTable::TypeModel, name, GraphicsAssetWriter::Write(model));
    }

    // A 2 x 2 white texture ("name.Texture" in references).
    AssetHandle Texture(const std::string& name)
    {
        GraphicsAssetWriter::Texture texture;
        texture.m_width = 2;
        texture.m_height = 2;
        // 2 x 2 pixels at 4 bytes each make 16 bytes.
        texture.m_pixels = std::vector<uint8_t>(16, 0xFF);
        return LoadGraphics(AssetTypeTable::TypeTexture, name, GraphicsAssetWriter::Write(texture));
    }

    // A shader asset ("name.Shader" in references).
    AssetHandle ShaderAsset(const std::string& name, const GraphicsAssetWriter::Shader& shader)
    {
        return LoadGraphics(AssetTypeTable::TypeShader, name, GraphicsAssetWriter::Write(shader));
    }

    // The float or word at a byte offset of this frame's dynamic vertex buffer.
    float DynamicFloat(size_t at) const
    {
        float value;
        // Copying the bytes avoids reading through a float pointer, which would need the right
        // alignment and type at that address.
        std::memcpy(&value, DynamicBytes(at), 4);
        return value;
    }
    uint32_t DynamicWord(size_t at) const
    {
        uint32_t value;
        std::memcpy(&value, DynamicBytes(at), 4);
        return value;
    }
    // The three floats at a byte offset of this frame's dynamic vertex buffer, w 1.
    Vector DynamicPosition(size_t at) const
    {
        return {DynamicFloat(at), DynamicFloat(at + 4), DynamicFloat(at + 8), 1.0f};
    }

    // A standalone emitter of a definition, released at the end of the test.
    ParticleEmitter& MakeEmitter(AssetHandle definition)
    {
        // The fixture owns the emitter from here on, so callers must not release or delete it; the
        // returned reference is good until TearDown.
        m_emitters.emplace_back();
        Emitter& e = m_emitters.back();
        e.m_emitter = std::make_unique<ParticleEmitter>();
        e.m_emitter->Initialize(DefinitionOf(definition));
        return *e.m_emitter;
    }

    // The vertex bytes an emitter built this frame, as floats and words.
    float VertexFloat(const ParticleEmitter& emitter, uint32_t vertex, uint32_t offset) const
    {
        float value;
        std::memcpy(&value, VertexBytes(emitter, vertex, offset), 4);
        return value;
    }
    uint32_t VertexWord(const ParticleEmitter& emitter, uint32_t vertex, uint32_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, VertexBytes(emitter, vertex, offset), 4);
        return value;
    }
    Vector VertexPosition(const ParticleEmitter& emitter, uint32_t vertex) const
    {
        // Expects the position in the first 12 bytes of a vertex. Here w is 0, while
        // DynamicPosition gives 1, so the two results differ even for equal coordinates.
        return {VertexFloat(emitter, vertex, 0), VertexFloat(emitter, vertex, 4), VertexFloat(emitter, vertex, 8),
                0.0f};
    }

private:
    struct Emitter
    {
        std::unique_ptr<ParticleEmitter> m_emitter;
    };

    // Adds the emitter's start in the dynamic buffer, the vertex's distance from it and the offset
    // within the vertex. With a start of 256 and a stride of 24, offset 12 of vertex 2 is at 256 +
    // 48 + 12 = 316. Widening vertex to size_t first keeps the product from wrapping at 32 bits.
    const uint8_t* VertexBytes(const ParticleEmitter& emitter, uint32_t vertex, uint32_t offset) const
    {
        return DynamicBytes(static_cast<size_t>(emitter.GetVertexOffset()) +
                            size_t{vertex} * emitter.GetVertexStride() + offset);
    }
    const uint8_t* DynamicBytes(size_t at) const
    {
        // The cast relies on the tests running on the headless device, whose buffers keep their
        // bytes readable in memory.
        const auto* buffer =
            static_cast<const platform::HeadlessBuffer*>(Renderer::Instance().GetDynamicVertexBuffer());
        // Covers four bytes because each caller copies exactly four: in a buffer of 64 bytes, 60
        // is the last offset that passes.
        EXPECT_LE(at + 4, buffer->GetBytes().size());
        return buffer->GetBytes().data() + at;
    }

    AssetHandle LoadGraphics(uint32_t type, const std::string& name, GraphicsAssetWriter::Bytes bytes)
    {
        // The bytes are moved into the list before loading, so the AssetData points at storage
        // that lives until TearDown and not at the parameter.
        m_materials.push_back(std::move(bytes));
        GraphicsAssetWriter::Bytes& kept = m_materials.back();
        AssetData data{kept.m_cpu.data(), static_cast<uint32_t>(kept.m_cpu.size()), kept.m_gpu.data(),
                       static_cast<uint32_t>(kept.m_gpu.size())};
        // The routine is picked by the type stored in the bytes, the key below by the type
        // argument, so callers pass a pair that agrees.
        AssetTypeTable::Get(kept.m_type)->m_load(data);
        // A second asset of the same type and name takes over the key, while the first stays in
        // the list and is still unloaded.
        m_byKey[MakeAssetKey(type, name.c_str())] = kept.m_cpu.data();
        return kept.m_cpu.data();
    }

    AssetHandle LoadDocument(uint32_t type, const std::string& name, const DocumentWriter& doc)
    {
        const std::vector<uint8_t> body = doc.Write();
        // Puts a 12-byte header before the document: the body size in the first four bytes, the
        // rest zero. A body of 100 bytes gives 112 bytes that begin with the number 100.
        std::vector<uint8_t> bytes(12, 0);
        const auto size = static_cast<uint32_t>(body.size());
        std::memcpy(bytes.data(), &size, 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
        m_assets.emplace_back(std::move(bytes), type);
        std::vector<uint8_t>& kept = m_assets.back().first;
        AssetData data{kept.data(), static_cast<uint32_t>(kept.size()), nullptr, 0};
        // Only two document types come through here, so anything other than a definition is loaded
        // as a system.
        if (type == AssetTypeTable::TypePrtEff)
            ParticleSystemAsset::Load(data);
        else
            ParticleEmitterAsset::Load(data);
        m_byKey[MakeAssetKey(type, name.c_str())] = kept.data();
        // The handle is the address of the header, not of the document body behind it.
        return kept.data();
    }

    AssetKeyLookup* m_previousLookup = nullptr;
    // Handles are addresses into these bytes, so an entry must not be resized or dropped while a
    // test runs.
    std::list<std::pair<std::vector<uint8_t>, uint32_t>> m_assets;
    // Points into the bytes held by m_assets and m_materials and owns nothing itself.
    std::map<uint32_t, AssetHandle> m_byKey;
    std::list<Emitter> m_emitters;
    // Materials and models.
    std::list<GraphicsAssetWriter::Bytes> m_materials;
};
