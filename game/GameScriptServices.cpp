#include "game/GameScriptServices.h"

#include "engine/app/GameLocale.h"
#include "engine/entity/EntityHandle.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/PathAttachEmitterEntities.h"

void GameScriptServices::FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds,
                                    int32_t format, char* out, size_t size)
{
    GameLocale::FormatTime(hours, minutes, seconds, milliseconds, format, out, size);
}

void* GameScriptServices::GetInventoryDatabase()
{
    return &InventoryDatabase::Instance();
}

int32_t GameScriptServices::GetParticleEmitterCount() const
{
    return ParticleEmitterEntity::GetEmitterCount();
}

EntityHandle* GameScriptServices::GetParticleEmitter(int32_t index) const
{
    ParticleEmitterEntity* emitter = ParticleEmitterEntity::GetEmitter(index);
    return emitter != nullptr ? EntityHandle::Get(emitter->GetEntityID()) : nullptr;
}
