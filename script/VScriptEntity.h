#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class ChannelDefinition;
class EntityTypeFactory;
class VScript;

// The host of one visual-script graph: the graph is active while the entity is enabled,
// and messages to the entity fire the events its send-event nodes name.
class VScriptEntity : public Entity {
public:
    static constexpr const char* ChannelName = "VScriptEntityChannel";
    // A message: target id (16 bytes), node id, payload size, then the payload.
    static constexpr uint32_t MessageHeaderSize = 24;

    VScriptEntity() = default;
    ~VScriptEntity() override;

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    void Enable(bool on) override;
    int32_t Uninitialize() override;
    // Fires the event of the message's send-event node on the message's target; true.
    bool HandleMessage(int32_t kind, const void* message, uint32_t size) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    VR_ENTITY_TYPE_MEMBERS();
    void Tick(float dt) override { (void)dt; }

    VScript* GetGraph() const { return m_graph; }

    // "VScriptEntityChannel" under "EntityChannel", made on first use.
    static const ChannelDefinition* ChannelInstance();

private:
    void FreeGraph();

    VScript* m_graph = nullptr;
};
