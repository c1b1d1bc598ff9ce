#pragma once

#include "engine/InputServices.h"

// The options block reader; it applies nothing yet.
class OptionsSerializer : public OptionsSerializerService {
public:
    void Read(const uint8_t*, size_t) override {}
};
