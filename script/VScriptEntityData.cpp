/*
 * Reads a graph from the record's part and owns it until TakeGraph passes it on; a graph nobody
 * took is deleted on Reset, on destruction or when another part is read.
 */
#include "script/VScriptEntityData.h"

#include "script/VScript.h"

VScriptEntityData::~VScriptEntityData()
{
    FreeGraph();
}

void VScriptEntityData::Reset()
{
    EntityData::Reset();
    FreeGraph();
}

void VScriptEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FreeGraph();
    m_graph = new VScript();
    VScript::Load(reader, m_graph);
}

VScript* VScriptEntityData::TakeGraph() const
{
    VScript* graph = m_graph;
    // Forgetting the pointer keeps the destructor from deleting a graph the caller now owns.
    m_graph = nullptr;
    return graph;
}

void VScriptEntityData::FreeGraph()
{
    delete m_graph;
    m_graph = nullptr;
}
