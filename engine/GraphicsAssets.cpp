#include "engine/GraphicsAssets.h"

#include "engine/AssetDatabase.h"
#include "engine/Engine.h"

GraphicsDeviceService* GraphicsAssets::Device()
{
    return Engine::Instance().GetServices().m_graphicsDevice;
}

const RendererService* GraphicsAssets::Renderer()
{
    return Engine::Instance().GetServices().m_renderer;
}

AssetHandle GraphicsAssets::FindByKey(uint32_t key)
{
    // No asset has key 0; it marks an empty index entry.
    if (key == 0)
        return nullptr;
    return AssetDatabase::Instance().FindAssetByKey(key);
}
