/*
 * Translates layer, surface and traversable names from level data into numbers, and answers which
 * layers ignore each other. The name arrays are positional: a layer or surface number is its array
 * index plus 1, so reordering an array changes what existing data means. Traversable kinds carry
 * their values in the table instead. The lookups work on constant tables and keep no state.
 */
#include "physics/CollisionLayers.h"

#include "core/StringUtil.h"

#include <cstring>
#include <initializer_list>

namespace {

// The order has to follow the layer constants: "Trigger" is at index 4 and its layer is 5.
const char* const LayerNames[CollisionLayers::LayerCount] = {
    "EnvironmentFixed",
    "EnvironmentMovable",
    "EnvironmentCritical",
    "EnvironmentDebris",
    "Trigger",
    "CharacterRagdoll",
    "CharacterProxy",
    "EnvironmentRaycast",
    "EnvironmentNavMesh",
    "EnvironmentFoliage",
    "UserRaycast",
    "SearchPhantoms",
    "Projectiles",
    "CameraProxy",
    "CameraOnly",
    "AnimatedHierarchy",
    "NontraversableCheck",
    "Aux1",
    "Aux2",
    "CollisionVolumeLayer",
    "EnvironmentAnimated",
    "CharacterProxyNetwork",
    "LineOfSight",
    "Sensor",
    "AIObstacle",
};

// Same rule as the layer names: "Metal" is at index 5 and SurfaceMetal is 6.
const char* const SurfaceMaterialNames[] = {"Default", "Dirt", "Grass", "Gravel", "Hard", "Metal",
                                            "Shield",  "Snow", "Soft",  "Stone",  "Wood", "Water"};

struct TraversableName
{
    const char* m_name;
    TraversableType m_value;
};

// The values are single bits rather than positions, so each name is stored with its own:
// "Diggable" is the fifth entry but gives 16.
const TraversableName TraversableNames[] = {
    {"None", CollisionLayers::TraversableNone},         {"Ground", CollisionLayers::TraversableGround},
    {"Wall", CollisionLayers::TraversableWall},         {"Ceiling", CollisionLayers::TraversableCeiling},
    {"Diggable", CollisionLayers::TraversableDiggable}, {"AIOnly", CollisionLayers::TraversableAIOnly}};

// Bit n stands for layer n, with no shift by one: Bits({1, 3}) is 2 + 8 = 10. Layers have to lie
// in 0 to 31 for the shift to be defined.
constexpr uint32_t Bits(std::initializer_list<int> layers)
{
    uint32_t mask = 0;
    for (int layer : layers)
        mask |= 1u << layer;
    return mask;
}

// Bits 1 to 25, or 0x03FFFFFE. Rows written as this mask minus a few layers name the layers they
// do collide with. A new layer has to be added here too, or those rows would let it through.
constexpr uint32_t AllNamed =
    Bits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});

// Per layer 1..25, the layers it does not collide with.
constexpr uint32_t DisabledLayers[CollisionLayers::LayerCount] = {
    Bits({5, 9, 10, 15, 16, 18, 22, 25}),
    Bits({2, 5, 8, 9, 15, 17, 20, 22, 25}),
    Bits({8, 9, 15, 17, 20, 22, 25}),
    Bits({5, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25}),
    Bits({1, 2, 4, 5, 6, 8, 9, 10, 11, 13, 15, 17, 20, 21, 23, 24, 25}),
    Bits({5, 9, 14, 15, 16, 17, 18, 19, 20, 24, 25}),
    Bits({4, 8, 9, 15, 17, 23, 25}),
    Bits({2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25}),
    AllNamed & ~Bits({9}),
    Bits({1, 5, 8, 9, 10, 15, 20, 22, 25}),
    Bits({5, 9, 15, 20, 24, 25}),
    Bits({8, 9, 13, 14, 15, 17, 20, 23, 25}),
    Bits({4, 5, 8, 9, 12, 14, 15, 17, 20, 23, 24, 25}),
    Bits({4, 6, 8, 9, 12, 13, 17, 20, 23, 24, 25}),
    AllNamed & ~Bits({14, 15, 22}),
    Bits({1, 4, 6, 8, 9, 15, 17, 20, 22, 25}),
    AllNamed & ~Bits({1, 10, 11, 22, 24}),
    Bits({1, 4, 6, 8, 9, 15, 17, 19, 20, 25}),
    Bits({4, 6, 8, 9, 15, 17, 18, 20, 25}),
    AllNamed & ~Bits({1, 7}),
    Bits({5, 9, 15, 17, 20, 21, 22, 25}),
    Bits({1, 2, 3, 9, 10, 16, 20, 21, 23, 25}),
    Bits({4, 5, 7, 8, 9, 12, 13, 14, 15, 17, 20, 22, 24, 25}),
    Bits({4, 5, 6, 8, 9, 11, 13, 14, 15, 20, 23, 24}),
    AllNamed & ~Bits({24}),
};

} // namespace

CollisionLayer CollisionLayers::ParseLayerName(const char* text)
{
    if (text == nullptr)
        return EnvironmentFixed;
    for (int32_t i = 0; i < LayerCount; ++i) {
        const CollisionLayer layer = i + 1;
        // The skipped name still comes out of GetLayerName(21), so that one layer does not survive
        // a round trip through its text.
        if (layer != CharacterProxyNetwork && std::strcmp(text, LayerNames[i]) == 0)
            return layer;
    }
    return EnvironmentFixed;
}

char* CollisionLayers::GetLayerName(int32_t index, char* buffer)
{
    // The longest name has 21 characters, so each one fits in LayerNameSize with its terminator.
    StringCopy(buffer, index >= 0 && index < LayerCount ? LayerNames[index] : "", LayerNameSize);
    return buffer;
}

CollisionSurfaceMaterial CollisionLayers::ParseSurfaceMaterial(const char* text)
{
    if (text == nullptr)
        return SurfaceDefault;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(SurfaceMaterialNames) / sizeof(SurfaceMaterialNames[0])); ++i)
        if (std::strcmp(text, SurfaceMaterialNames[i]) == 0)
            return i + 1;
    return SurfaceDefault;
}

// "None" is a real match and gives 0, while null or unknown text gives TraversableGround, which is
// 2.
TraversableType CollisionLayers::ParseTraversableType(const char* text)
{
    if (text == nullptr)
        return TraversableGround;
    for (const TraversableName& entry : TraversableNames)
        if (std::strcmp(text, entry.m_name) == 0)
            return entry.m_value;
    return TraversableGround;
}

// Layer 9 gives 0x03FFFDFE, the full mask without bit 9, so among the named layers it meets only
// itself. The table is symmetric: row 1 lists 5 and row 5 lists 1. An edit to one row needs the
// matching edit in the other layer's row.
uint32_t CollisionLayers::GetDisabledLayers(CollisionLayer layer)
{
    return layer >= 1 && layer <= LayerCount ? DisabledLayers[layer - 1] : 0;
}
