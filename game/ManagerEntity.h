#pragma once

#include "core/Array.h"
#include "engine/entity/Entity.h"
#include "engine/services/ManagerService.h"

// Base of the singleton managers that are entities: made by their accessors, set up by the
// engine's start-up with a fresh dynamic id and uninitialised at engine shutdown.
class ManagerEntity : public Entity {
public:
    ManagerEntity();
    ~ManagerEntity() override;

    // Slot 46: a fresh dynamic id and Entity::Initialize with it (the manager gets its channel).
    virtual void Setup();
    // Frees the lists and releases the channel; returns 0.
    int32_t Uninitialize() override;

    // The first list (level selections or level statistics).
    PointerArray* GetItemList() { return &m_items; }

    // The manager as the engine's service table holds it.
    ManagerService& GetService() { return m_service; }

protected:
    // Frees the lists of the class; the base frees the first one.
    virtual void FreeLists() { m_items.Free(); }

    PointerArray m_items;

private:
    class Service : public ManagerService {
    public:
        explicit Service(ManagerEntity& owner) : m_owner(owner) { }
        void Setup() override { m_owner.Setup(); }
        void Uninitialize() override { m_owner.Uninitialize(); }

    private:
        ManagerEntity& m_owner;
    };

    Service m_service{*this};
};
