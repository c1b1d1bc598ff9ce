#pragma once

#include "engine/services/ManagerService.h"
#include "engine/services/ServiceTable.h"

// What the engine calls on the user interface.

class UILocalizeService {
public:
    // The one in the service table, or null.
    static UILocalizeService* Instance() { return ServicesOf<ServiceTable>().m_localizationService; }

    virtual ~UILocalizeService() = default;
    // Makes the lookup tables (under heap "UI").
    virtual void CreateTables() = 0;
    // Frees returned strings and drops the loaded tables.
    virtual void Clear() = 0;
};
