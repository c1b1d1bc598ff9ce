#pragma once

#include "engine/services/ManagerService.h"

// What the engine calls on the user interface.

class UILocalizeService {
public:
    virtual ~UILocalizeService() = default;
    // Makes the lookup tables (under heap "UI").
    virtual void CreateTables() = 0;
    // Frees returned strings and drops the loaded tables.
    virtual void Clear() = 0;
};
