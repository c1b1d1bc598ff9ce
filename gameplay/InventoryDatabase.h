#pragma once

#include <cstdint>

class EntityHandle;

// The catalogue of the item entities in the scene: all items, and the engines, shields,
// weapons and droids among them, in the scene's entity order, with a narrowing list of
// weapons for the shop screens. Every list holds 42 handles at most; a handle's entity is
// gone once it leaves the scene.
class InventoryDatabase {
public:
    static constexpr int32_t Capacity = 42;

    // The one catalogue, built empty on first use.
    static InventoryDatabase& Instance();

    // Rebuilds the lists from the scene's item entities (the first 42); the filtered list is
    // left empty.
    void Initialize();
    void UnInitialize();

    // Types 1 to 4 select a kind's list, every other value the list of all items. Accessors
    // by index give null outside 0..count-1.
    int32_t GetNumEntitiesByType(int32_t type) const;
    EntityHandle* GetEntityByType(int32_t type, int32_t index) const;
    int32_t GetNumFlightEngineEntities() const { return m_lists[FlightEngines].m_count; }
    EntityHandle* GetFlightEngineEntity(int32_t index) const { return m_lists[FlightEngines].Get(index); }
    int32_t GetNumShieldEntities() const { return m_lists[Shields].m_count; }
    EntityHandle* GetShieldEntity(int32_t index) const { return m_lists[Shields].Get(index); }
    int32_t GetNumWeaponEntities() const { return m_lists[Weapons].m_count; }
    EntityHandle* GetWeaponEntity(int32_t index) const { return m_lists[Weapons].Get(index); }
    int32_t GetNumDroidEntities() const { return m_lists[Droids].m_count; }
    EntityHandle* GetDroidEntity(int32_t index) const { return m_lists[Droids].Get(index); }
    int32_t GetNumFilteredWeaponEntities() const { return m_lists[FilteredWeapons].m_count; }
    EntityHandle* GetFilteredWeaponEntity(int32_t index) const { return m_lists[FilteredWeapons].Get(index); }

    // The filtered list becomes the weapon list.
    void StartWeaponFilter();
    // Narrows the filtered list. "LightShot" and "HeavyShot" (any case) keep the weapons whose
    // shot type is that one when keep is true, and the others when it is false; any other name
    // keeps the weapons whose restriction of that name (none: status false) has status keep.
    // Handles without an entity stay.
    void AddWeaponFilter(const char* name, bool keep);

private:
    enum ListIndex { AllItems, FlightEngines, Shields, Weapons, Droids, FilteredWeapons, ListCount };

    struct List
    {
        int32_t m_count = 0;
        EntityHandle* m_handles[Capacity] = {};

        // The capacity check is implied by the count; it lets the optimiser see the bound too.
        EntityHandle* Get(int32_t index) const
        {
            return index >= 0 && index < m_count && index < Capacity ? m_handles[index] : nullptr;
        }
        void Add(EntityHandle* handle)
        {
            if (m_count < Capacity)
                m_handles[m_count++] = handle;
        }
    };

    List m_lists[ListCount];
};
