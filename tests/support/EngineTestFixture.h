#pragma once

#include "core/Registry.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "engine/entity/GameNetworkChannel.h"
#include "support/FakeMessageBox.h"
#include "support/RecordingServices.h"
#include "support/ServiceSlots.h"

#include <gtest/gtest.h>

// A fresh engine wired to recording services, with a fresh Registry holding the static
// defaults, and message boxes captured.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine::ResetForTests();
        GameNetworkChannel::ResetForTests();
        ResetApplicationForTests();
        ResetRegistryForTests();
        EngineSettings::BindDefaults();
        m_services.Install(m_slots);
    }

    void TearDown() override
    {
        // Ends a render thread still running before the services it calls go.
        Engine::ResetForTests();
        ResetApplicationForTests();
    }

    static Engine& GetEngine() { return Engine::Instance(); }

    RecordingServices m_services;
    ServiceSlots m_slots;
    FakeMessageBox m_boxes;
};
