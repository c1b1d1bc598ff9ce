#pragma once

#include "render/RenderList.h"

#include <vector>

// The bare sort of render items by key, ascending (kept out of line, so the benchmark that
// calls it measures the sort itself).
void SortRenderItemsByKey(std::vector<RenderItem>& items);
