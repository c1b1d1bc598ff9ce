#pragma once

#include "engine/services/GameServices.h"

#include <cstring>

// The profile file's worker; there is no profile file yet, so every read fails.
class ProfileWorker : public ProfileWorkerService {
public:
    void RaiseBusyCount() override { ++m_busyCount; }
    void LowerBusyCount() override { --m_busyCount; }
    void Join() override { }
    int32_t ReadProfileDataFile(int32_t length, uint8_t* buffer) override
    {
        if (buffer && length > 0)
            std::memset(buffer, 0, static_cast<size_t>(length));
        return ReadFailed;
    }

private:
    int32_t m_busyCount = 0;
};
