/*
 * Constant tables that fix how many bounding spheres each proxy definition has and supply a few of
 * those spheres. A definition is known by its index in the shape list and the sphere rows refer
 * back to that index, so reordering or inserting shapes means renumbering the rows. The table code
 * lays the definitions out one after another from these counts.
 */
#pragma once

#include <cstdint>

// The names and sphere counts of the built-in proxy definitions, in their fixed order, and
// the leading spheres they carry in themselves. The sphere asset's writer reads them too.
struct ProxyModelShape
{
    const char* m_name;
    // The whole count, built-in spheres included: entry 0 has 23, of which 2 are built in and 21
    // are left for the asset.
    int32_t m_count;
};

inline constexpr ProxyModelShape ProxyModelShapes[48] = {
    {"ACarrier09_LOD01_AI_Proxy", 23},
    {"ACarrier10_LOD01_AI_Proxy", 22},
    {"ACarrierComTower01_Proxy", 3},
    {"ACarrierComTower02_Proxy", 3},
    {"ACarrierComTower03_Proxy", 3},
    {"ACarrierComTower04_Proxy", 3},
    {"ACarrierComTower05_Proxy", 3},
    {"ACarrierComTower06_Proxy", 3},
    {"ACarrierComTower07_Proxy", 3},
    {"ACarrierComTower08_Proxy", 3},
    {"ACarrierComTower09_Proxy", 3},
    {"ACarrierComTower10_Proxy", 3},
    {"ACarrierComTower11_Proxy", 3},
    {"ACarrierComTower12_Proxy", 3},
    {"ACarrierComTower13_Proxy", 3},
    {"ACarrierComTower14_Proxy", 3},
    {"ACarrierComTower15_Proxy", 3},
    {"ACarrierComTower16_Proxy", 3},
    {"ACarrierComTower17_Proxy", 4},
    {"ACarrierComTower18_Proxy", 3},
    {"ACarrierComTower19_Proxy", 3},
    {"ACarrierComTower20_Proxy", 4},
    {"SSP_Proxy", 853},
    {"SC_Ast_A2_Proxy", 3},
    {"ACruiser_Proxy", 108},
    {"AFrigate_Proxy", 100},
    {"SMCD_PeakA_Proxy", 9},
    {"SMCD_PeakB_Proxy", 3},
    {"SMCD_PeakC_Proxy", 16},
    {"SMCD_PeakD_Proxy", 3},
    {"SMCD_PeakE_Proxy", 2},
    {"SMCD_PeakF_Proxy", 4},
    {"SMCD_PeakH_Proxy", 7},
    {"SMCD_PeakI_Proxy", 5},
    {"SMCD_PeakI2_Proxy", 6},
    {"SMCD_PeakJ_Proxy", 13},
    {"SMCD_PeakK_Proxy", 20},
    {"SMCD_PeakL_Proxy", 13},
    {"SMCD_PeakL2_Proxy", 2},
    {"SMCD_PeakM_Proxy", 12},
    {"SMCD_PeakM2_Proxy", 27},
    {"SMCD_PeakN2_Proxy", 10},
    {"SMCD_PeakQ_Proxy", 17},
    {"SMCD_PeakS_Proxy", 18},
    {"SMCD_PeakU_Proxy", 16},
    {"SMCD_PeakW_Proxy", 10},
    {"SMCD_PeakY_Proxy", 15},
    {"SMCD_PeakG_Proxy", 34},
};

// A leading sphere of the definition with that index (in the order of their listing here).
struct ProxyModelBuiltInSphere
{
    // Index into ProxyModelShapes; rows with the same index fill that definition's slots in row
    // order.
    int32_t m_definition;
    float m_x, m_y, m_z, m_radius;
};

inline constexpr ProxyModelBuiltInSphere ProxyModelBuiltInSpheres[] = {
    {0, 208.12222f, 35.548306f, -44.344944f, 161.4421f},
    {0, -208.12219f, 35.548306f, -44.344944f, 161.4421f},
    {2, 17.824266f, 398.3252f, 0.0f, 48.2234f},
    {47, 1156.4028f, 1678.6796f, 1921.1616f, 702.9057f},
};

// Counts the rows for one index by a scan: 0 gives 2, 2 and 47 give 1 each, and an index without
// rows gives 0.
inline constexpr int32_t ProxyModelBuiltInSphereCount(int32_t definition)
{
    int32_t count = 0;
    for (const ProxyModelBuiltInSphere& sphere : ProxyModelBuiltInSpheres)
        if (sphere.m_definition == definition)
            ++count;
    return count;
}
