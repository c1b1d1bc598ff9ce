#pragma once

#include "engine/services/GameServices.h"

#include <cstdint>

// The save slots' manager; it reads and writes no save yet.
class SaveDataManager : public SaveDataManagerService {
public:
    void Clear() override { m_state = 0; }
    void SetReady() override { m_ready = true; }
    void Update(float) override { }

    int32_t GetSlotState() const { return m_state; }
    bool IsReady() const { return m_ready; }

private:
    int32_t m_state = 0;
    bool m_ready = false;
};
