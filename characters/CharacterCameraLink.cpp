/*
 * Connects the camera code to characters by answering input user queries and supplying the flight
 * camera factory.
 */
#include "characters/CharacterCameraLink.h"

#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/FlightCameraBehavior.h"
#include "engine/services/ServiceTable.h"

int32_t CharacterCameraLink::GetInputUser(const Entity& character) const
{
    // The type test must precede the static_cast, which checks nothing itself.
    if (!character.IsA(CharacterEntity::TypeDescriptor()))
        return -1;
    const Player* player = static_cast<const CharacterEntity&>(character).GetPlayer();
    return player != nullptr ? player->GetInputUser() : -1;
}

void CharacterCameraLink::Register()
{
    // The link is static because the service table keeps its address after this function returns.
    static const CharacterCameraLink s_link;
    InstallService(&ServiceTable::m_cameraPlayerInput, &s_link);
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::Flight, &FlightCameraBehavior::Create);
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::FlightAI, &FlightCameraBehavior::Create);
}
