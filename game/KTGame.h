#pragma once

#include "engine/GameApplication.h"

// The game object; it keeps the neutral answers of its base for now.
class KTGame : public GameApplication {
};
