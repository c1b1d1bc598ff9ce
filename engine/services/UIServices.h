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
    // Adds a loaded "Localize" asset (its handle) to the tables lookups search, unless it is
    // there already; RemoveTable takes it out again.
    virtual void AddTable(void* localizeAsset) { (void)localizeAsset; }
    virtual void RemoveTable(void* localizeAsset) { (void)localizeAsset; }
};
