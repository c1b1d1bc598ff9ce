#pragma once

#include "engine/services/ServiceTable.h"

#include <functional>
#include <type_traits>
#include <vector>

// The services a test puts in the service table, one slot at a time through InstallService;
// every slot gets back what it held before, latest first, when this goes (or at Restore).
// Declared after the services it installs, so that it puts the slots back before they go.
class ServiceSlots {
public:
    ServiceSlots() = default;
    ~ServiceSlots() { Restore(); }
    ServiceSlots(const ServiceSlots&) = delete;
    ServiceSlots& operator=(const ServiceSlots&) = delete;

    // Puts the service in its slot (null empties it) until the restore.
    template <class Table, class Service> void Install(Service* Table::*slot, std::type_identity_t<Service>* service)
    {
        Service* previous = InstallService(slot, service);
        m_restores.push_back([slot, previous] { InstallService(slot, previous); });
    }

    // Every slot installed through this back as it was, latest first.
    void Restore()
    {
        while (!m_restores.empty()) {
            std::function<void()> restore = std::move(m_restores.back());
            m_restores.pop_back();
            restore();
        }
    }

private:
    std::vector<std::function<void()>> m_restores;
};
