#pragma once

#include "anim/ModelEntityData.h"

// The record of an animated model: the model's, then its anim tree and whether it starts it.
struct AnimatedModelEntityData : public ModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.AnimatedModelEntityData";

    AssetHandle m_animTreeAsset = nullptr;
    uint32_t m_beginAnimated = 0;

    AnimatedModelEntityData();

    void Reset() override;
    void Read(DataReader& reader) override;
};
