/*
 * Orders render items in place by key; items with equal keys may swap.
 */
#include "bench/render/SortKeys.h"

#include <algorithm>

void SortRenderItemsByKey(std::vector<RenderItem>& items)
{
    std::sort(items.begin(), items.end(), [](const RenderItem& a, const RenderItem& b) { return a.m_key < b.m_key; });
}
