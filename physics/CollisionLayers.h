#pragma once

#include <cstdint>

// A physics object's collision layer (1..25; the low 5 bits of its filter information), the
// surface material of a collision surface and its traversable kind.
using CollisionLayer = int32_t;
using CollisionSurfaceMaterial = int32_t;
using TraversableType = int32_t;

// The collision layers with their names and the table of which layers collide, and the
// names of surface materials and traversable kinds.
class CollisionLayers {
public:
    static constexpr CollisionLayer EnvironmentFixed = 1;
    static constexpr CollisionLayer EnvironmentMovable = 2;
    static constexpr CollisionLayer EnvironmentCritical = 3;
    static constexpr CollisionLayer EnvironmentDebris = 4;
    static constexpr CollisionLayer Trigger = 5;
    static constexpr CollisionLayer CharacterRagdoll = 6;
    static constexpr CollisionLayer CharacterProxy = 7;
    static constexpr CollisionLayer EnvironmentRaycast = 8;
    static constexpr CollisionLayer EnvironmentNavMesh = 9;
    static constexpr CollisionLayer EnvironmentFoliage = 10;
    static constexpr CollisionLayer UserRaycast = 11;
    static constexpr CollisionLayer SearchPhantoms = 12;
    static constexpr CollisionLayer Projectiles = 13;
    static constexpr CollisionLayer CameraProxy = 14;
    static constexpr CollisionLayer CameraOnly = 15;
    static constexpr CollisionLayer AnimatedHierarchy = 16;
    static constexpr CollisionLayer NontraversableCheck = 17;
    static constexpr CollisionLayer Aux1 = 18;
    static constexpr CollisionLayer Aux2 = 19;
    static constexpr CollisionLayer CollisionVolumeLayer = 20;
    static constexpr CollisionLayer EnvironmentAnimated = 21;
    static constexpr CollisionLayer CharacterProxyNetwork = 22;
    static constexpr CollisionLayer LineOfSight = 23;
    static constexpr CollisionLayer Sensor = 24;
    static constexpr CollisionLayer AIObstacle = 25;
    static constexpr int32_t LayerCount = 25;
    static constexpr uint32_t LayerNameSize = 32;

    static constexpr CollisionSurfaceMaterial SurfaceDefault = 1;
    static constexpr CollisionSurfaceMaterial SurfaceDirt = 2;
    static constexpr CollisionSurfaceMaterial SurfaceGrass = 3;
    static constexpr CollisionSurfaceMaterial SurfaceGravel = 4;
    static constexpr CollisionSurfaceMaterial SurfaceHard = 5;
    static constexpr CollisionSurfaceMaterial SurfaceMetal = 6;
    static constexpr CollisionSurfaceMaterial SurfaceShield = 7;
    static constexpr CollisionSurfaceMaterial SurfaceSnow = 8;
    static constexpr CollisionSurfaceMaterial SurfaceSoft = 9;
    static constexpr CollisionSurfaceMaterial SurfaceStone = 10;
    static constexpr CollisionSurfaceMaterial SurfaceWood = 11;
    static constexpr CollisionSurfaceMaterial SurfaceWater = 12;

    static constexpr TraversableType TraversableNone = 0;
    static constexpr TraversableType TraversableGround = 2;
    static constexpr TraversableType TraversableWall = 4;
    static constexpr TraversableType TraversableCeiling = 8;
    static constexpr TraversableType TraversableDiggable = 16;
    static constexpr TraversableType TraversableAIOnly = 32;

    // Exact, case-sensitive; any other text (the empty one and "CharacterProxyNetwork" among
    // them) and null read as EnvironmentFixed.
    static CollisionLayer ParseLayerName(const char* text);
    // The name of the layer index (the layer number minus 1, 0..24) into a buffer of
    // LayerNameSize characters; returns the buffer. An index outside 0..24 gives the empty
    // text.
    static char* GetLayerName(int32_t index, char* buffer);
    // Exact, case-sensitive; anything else reads as SurfaceDefault.
    static CollisionSurfaceMaterial ParseSurfaceMaterial(const char* text);
    // Exact, case-sensitive; anything else reads as TraversableGround.
    static TraversableType ParseTraversableType(const char* text);

    // The layers (bit n for layer n) that a layer does not collide with; 0 for layer 0 and
    // layers 26 to 31, which collide with everything.
    static uint32_t GetDisabledLayers(CollisionLayer layer);
};
