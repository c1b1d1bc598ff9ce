#pragma once

#include "engine/entity/StaticConfig.h"

// The values the engine frame and the entry read live with every other static value.
using EngineSettings = StaticConfig;
