/*
 * Loads a sound emitter's record from the named fields of a data node.
 */
#include "engine/services/AudioServices.h"

#include "core/FieldReader.h"

void SoundEmitterData::Read(FieldReader& fields)
{
    // Clears what an earlier read left; the defaults passed below must match the struct's own.
    Reset();
    m_soundAsset = fields.ReadAssetReference("SoundAsset");
    fields.ReadString("DesignerEventName", m_eventName, sizeof(m_eventName));
    fields.ReadFloat("Volume", m_volume, 1.0f);
    fields.ReadInt("Iterations", m_iterations, 1);
    fields.ReadFloat("Radius", m_radius, 10.0f);
    fields.ReadFloat("OuterRadius", m_outerRadius, 100.0f);
    fields.ReadFloat("DopplerLevel", m_dopplerLevel, 0.0f);
}
