#pragma once

#include "engine/entity/EntityData.h"

class VScript;

// The record of a visual-script host: the entity fields and the graph read from the
// "VScript" bytes, owned until the host takes it.
struct VScriptEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.VScriptEntityData";

    VScriptEntityData() = default;
    // Destroys a graph that no entity took.
    ~VScriptEntityData() override;
    VScriptEntityData(const VScriptEntityData&) = delete;
    VScriptEntityData& operator=(const VScriptEntityData&) = delete;

    void Reset() override;
    // The entity fields, then a new graph from the part's "VScript" bytes.
    void Read(DataReader& reader) override;

    // Hands the graph over (the record forgets it); null when there is none.
    VScript* TakeGraph() const;

    // Mutable so that the host, which gets the record as const, can take it over.
    mutable VScript* m_graph = nullptr;

private:
    void FreeGraph();
};
