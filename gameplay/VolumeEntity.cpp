/*
 * Ties a trigger phantom to the life of its entity: CreateVolume places both at one matrix, and
 * Enable and Uninitialize act on the phantom first and then on the base entity.
 */
#include "gameplay/VolumeEntity.h"

#include "render/OverlayCollisionDebugCommands.h"
#include "script/ScriptCamera.h"

void VolumeEntity::CreateVolume(const Volume& volume, const Matrix& world, TriggerPhantom::Callback entered,
                                TriggerPhantom::Callback exited)
{
    PlaceAt(world);
    m_phantom.Create(volume, world, GetOwnHandle());
    m_phantom.SetCallbacks(entered, exited, GetOwnHandle());
}

int32_t VolumeEntity::Uninitialize()
{
    m_phantom.Remove();
    return Entity::Uninitialize();
}

void VolumeEntity::Enable(bool on)
{
    m_phantom.SetEnabled(on);
    Entity::Enable(on);
}

void VolumeEntity::UpdateVolume(bool drawHelpers)
{
    if (!ScriptGlobals::IsTriggerLocked())
        m_phantom.Update();
    // Drawing stands outside the lock test, so helpers still show while triggers are locked.
    if (drawHelpers)
        m_phantom.DebugDraw(HelperColor, OverlayCollisionDebugCommands::Instance());
}
