#pragma once

#include <cstdint>

// Tests only. Each process-wide service registers, once, how it goes back to its first state;
// ResetServicesForTests runs every registered reset, highest rank first, so that whatever holds
// another service's objects goes before that service. The program itself never resets.
namespace TestResetRank {
enum : int32_t {
    SettingDefaults = -100, // static settings bound again into the fresh registry
    Registry = 0,
    EntityHandles = 100,
    EntityTypes = 200,
    ClassChannels = 210,
    EventHub = 220,
    Fixture = 300, // what a test fixture owns that holds handles and channels
    Application = 410,
    NetworkChannel = 420,
    Engine = 430,
    SpawnGroups = 510,
    Scene = 520,
    SpawnPools = 530,
    AssetDatabase = 540,
};
} // namespace TestResetRank

// One entry per (reset, context); registering it again changes nothing. Returns true so that a
// service can register from a static initialiser.
bool RegisterTestReset(int32_t rank, void (*reset)(void* context), void* context = nullptr);
bool RegisterTestReset(int32_t rank, void (*reset)());
// Drops the entries registered with this context (a fixture going away).
void UnregisterTestReset(void* context);
void ResetServicesForTests();
