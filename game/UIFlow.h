#pragma once

#include "engine/services/RenderServices.h"

class UIManager;

// The UI manager of the engine's service table, or null when the engine runs another one.
UIManager* GetRunningUIManager();
// The safe rectangle of the engine's renderer's back buffer (all 0 without a renderer).
SafeRect GetRunningSafeRect();
