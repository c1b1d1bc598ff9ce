/*
 * Passes released components to one installed callback and its context, so callers need not know
 * the pools.
 */
#include "ui/UIComponentPool.h"

namespace {

UIComponentReleaser g_releaser = nullptr;
void* g_context = nullptr;

} // namespace

void SetComponentReleaser(UIComponentReleaser releaser, void* context)
{
    g_releaser = releaser;
    g_context = context;
}

void ReleaseComponent(UIComponent* component)
{
    if (component != nullptr && g_releaser != nullptr)
        g_releaser(g_context, component);
}
