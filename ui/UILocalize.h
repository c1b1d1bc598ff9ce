#pragma once

#include "engine/services/UIServices.h"

// The localisation tables; none are loaded yet.
class UILocalize : public UILocalizeService {
public:
    void CreateTables() override { }
    void Clear() override { }
    // Adds a loaded "Localize" asset (its handle) to the tables lookups search, unless it is
    // there already; RemoveTable takes it out again.
    virtual void AddTable(void* localizeAsset) { (void)localizeAsset; }
    virtual void RemoveTable(void* localizeAsset) { (void)localizeAsset; }
};

// The process's localisation tables, built on first use.
UILocalize& GetLocalizationTable();
// Tests only: the tables GetLocalizationTable answers from now on (null for the built-in
// ones).
void SetLocalizationTableForTests(UILocalize* tables);
