#pragma once

#include "render/ModelAsset.h"
#include "support/GraphicsAssetWriter.h"

#include <list>
#include <string>
#include <vector>

namespace anim_tree_test {

// Loaded "Model" assets with chains of bones, unloaded with the object.
class ChainModels {
public:
    ~ChainModels()
    {
        for (GraphicsAssetWriter::Bytes& model : m_models)
            ModelAsset::Unload(Data(model));
    }

    // Bones "bone0", "bone1", ... each the child of the one before, one unit apart along x:
    // bone i binds at (i, 0, 0).
    AssetHandle Chain(int32_t bones)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < bones; ++i)
            names.push_back("bone" + std::to_string(i));
        return Chain(names);
    }
    // The same chain with the bones named as given.
    AssetHandle Chain(const std::vector<std::string>& names)
    {
        GraphicsAssetWriter::Model model;
        for (size_t i = 0; i < names.size(); ++i) {
            const float x = -static_cast<float>(i);
            model.m_bones.push_back(names[i]);
            model.m_boneParents.push_back(static_cast<int16_t>(i) - 1);
            model.m_boneInverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1});
        }
        return Load(model);
    }
    // Any model, loaded.
    AssetHandle Load(const GraphicsAssetWriter::Model& model)
    {
        m_models.push_back(GraphicsAssetWriter::Write(model));
        ModelAsset::Load(Data(m_models.back()));
        return m_models.back().m_cpu.data();
    }

private:
    static AssetData Data(GraphicsAssetWriter::Bytes& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.m_cpu.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.m_cpu.size());
        data.m_gpu = bytes.m_gpu.data();
        data.m_gpuSize = static_cast<uint32_t>(bytes.m_gpu.size());
        return data;
    }

    std::list<GraphicsAssetWriter::Bytes> m_models;
};

} // namespace anim_tree_test
