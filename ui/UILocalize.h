#pragma once

#include "engine/UIServices.h"

// The localisation tables; none are loaded yet.
class UILocalize : public UILocalizeService {
public:
    void CreateTables() override {}
    void Clear() override {}
};
