#pragma once

#include "engine/InputServices.h"

// The input manager; it polls no device yet.
class InputManager : public InputManagerService {
public:
    void Initialize() override {}
    void Update(float) override {}
    void Shutdown() override {}
    void SetSuspended(bool suspended) override { m_suspended = suspended; }
    bool GetPointerPosition(uint32_t, int32_t, int32_t, float&, float&) override { return false; }
    void SetPointerPosition(uint32_t, int32_t, int32_t, int32_t) override {}
    bool GetPointerClientRect(PointerRect&) override { return false; }

    bool IsSuspended() const { return m_suspended; }

private:
    bool m_suspended = false;
};
