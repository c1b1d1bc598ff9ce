#pragma once

#include "engine/services/AudioServices.h"

// The movie player; no movie plays yet.
class MoviePlayer : public MoviePlayerService {
public:
    void ShutdownAll() override { }
    void ReleaseAll() override { }
    void RestoreAll() override { }
};
