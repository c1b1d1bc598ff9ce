#include "ui/UILocalize.h"

namespace {

UILocalize* g_testTables = nullptr;

} // namespace

UILocalize& GetLocalizationTable()
{
    static UILocalize tables;
    return g_testTables != nullptr ? *g_testTables : tables;
}

void SetLocalizationTableForTests(UILocalize* tables)
{
    g_testTables = tables;
}
