#include "game/GameScriptServices.h"

#include "engine/app/GameLocale.h"
#include "gameplay/InventoryDatabase.h"

void GameScriptServices::FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds,
                                    int32_t format, char* out, size_t size)
{
    GameLocale::FormatTime(hours, minutes, seconds, milliseconds, format, out, size);
}

void* GameScriptServices::GetInventoryDatabase()
{
    return &InventoryDatabase::Instance();
}
