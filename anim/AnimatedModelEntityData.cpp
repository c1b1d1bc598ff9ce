/*
 * Fills an animated model's record from a reader. The base record is read first, then this type's
 * own part; when that part is absent, the two fields keep the values they had.
 */
#include "anim/AnimatedModelEntityData.h"

#include "core/FieldReader.h"

AnimatedModelEntityData::AnimatedModelEntityData()
{
    AnimatedModelEntityData::Reset();
}

void AnimatedModelEntityData::Reset()
{
    ModelEntityData::Reset();
    m_animTreeAsset = nullptr;
    m_beginAnimated = 0;
}

void AnimatedModelEntityData::Read(DataReader& reader)
{
    ModelEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_animTreeAsset = fields.ReadAssetReference("AnimTreeAsset");
    fields.ReadBool("BeginAnimated", m_beginAnimated, 0);
}
