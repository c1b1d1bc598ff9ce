#pragma once

#include "engine/services/GameServices.h"

// Drains the pending game messages; none arrive yet.
class NetworkMessagePump : public NetworkObjectService {
public:
    void PumpPendingMessages() override { }
};
