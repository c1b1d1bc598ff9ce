#pragma once

#include "engine/services/UIServices.h"

// The localisation tables; none are loaded yet.
class UILocalize : public UILocalizeService {
public:
    void CreateTables() override { }
    void Clear() override { }
};
