#pragma once

#include "engine/database/AssetOrigin.h"
#include "engine/scene/SceneTemplate.h"

#include <cstddef>
#include <cstdint>

class Entity;
struct AssetData;
struct EntityData;

// The runtime side of one "Scene" asset. The payload {document size; two 4-byte slots; the
// document} stays exactly as loaded: what the slots would point to lives here instead. The
// scene manager fills the record when it processes the scene.
class SceneAsset {
public:
    static constexpr uint32_t AssetType = 12;
    static constexpr uint32_t Version = 1;
    // Bytes before the document: its size and the two slots.
    static constexpr uint32_t HeaderSize = 12;

    enum State : uint32_t {
        // Entities created, data records alive.
        StateCreated = 0,
        // Entities initialised and in the scene, data records released.
        StateInScene = 1,
    };

    // Load routine of the asset type: makes the side record and queues it with the scene
    // manager (once).
    static void Load(const AssetData& data);
    // Unload routine: removes and destroys the scene's entities and frees the record; a
    // scene still pending leaves the pending list.
    static void Unload(const AssetData& data);
    // The record of a payload, or null.
    static SceneAsset* Find(const void* payload);
    // Scene records alive (loaded and not yet unloaded).
    static int32_t GetLiveCount();

    // The payload address (the asset as the database knows it), the document and its size
    // (0 when the stored size does not fit the payload).
    const uint8_t* GetPayload() const { return m_payload; }
    const uint8_t* GetDocument() const { return m_payload + HeaderSize; }
    uint32_t GetDocumentSize() const { return m_documentSize; }
    // The token of the payload address in the object token table, carried by "SceneAssetAdded".
    uint32_t GetToken() const { return m_token; }
    // The asset as its database names it, for a document found malformed when the scene is
    // processed.
    const AssetOrigin& GetOrigin() const { return m_origin; }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetState() const { return m_state; }
    // The entity of element i, or null (template, spawn pool, unknown type, failure).
    Entity* GetEntity(uint32_t i) const { return i < m_count && m_entities ? m_entities[i] : nullptr; }
    // The data record of element i while the records are alive, or null.
    EntityData* GetData(uint32_t i) const;

private:
    friend class SceneManager;

    SceneAsset(const uint8_t* payload, uint32_t payloadSize);
    ~SceneAsset();

    // Makes room for n elements: entities null, slots unused.
    bool Allocate(uint32_t n);
    uint8_t* GetSlot(uint32_t i) const { return m_data + static_cast<size_t>(i) * SceneDataSlotSize; }
    // Destroys the records still constructed in place and frees the block.
    void ReleaseDataRecords();
    void DestroyEntities();

    const uint8_t* m_payload;
    uint32_t m_documentSize = 0;
    uint32_t m_token = 0;
    AssetOrigin m_origin;

    uint32_t m_count = 0;
    uint32_t m_state = StateCreated;
    Entity** m_entities = nullptr;
    uint8_t* m_data = nullptr;
    // 1 while slot i holds a constructed record.
    uint8_t* m_slotUsed = nullptr;
};
