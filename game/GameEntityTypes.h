#pragma once

// The entity types of every folder above the engine and the game's own, entered in their order
// before the game object's own type.
void CatalogueGameEntityTypes();
// The services the rooms below the game ask of it: the player kinds the camera triggers compare,
// the world and game functions of the scripts, the muzzle bones effects follow.
void InstallGameWorldServices();
