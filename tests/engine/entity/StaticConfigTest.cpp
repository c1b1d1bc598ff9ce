/*
 * Checks the table of engine settings against the global registry: a definition gives a key path,
 * value name and type, and a handle reads the registry value bound to it. Defaults are bound
 * first, a loaded document may then override some of them, and binding the defaults again undoes
 * that. Since the registry is global, the fixture rebinds before and after each test.
 */
#include "engine/entity/StaticConfig.h"
#include "core/MemoryReadStream.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "support/RegistryDocumentWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

class StaticConfigTest : public ::testing::Test {
protected:
    void SetUp() override { StaticConfig::BindDefaults(); }
    // Without this, overrides loaded by one test would stay in the global registry for later test
    // suites.
    void TearDown() override { StaticConfig::BindDefaults(); }
};

TEST_F(StaticConfigTest, EveryValueExistsWithItsTypeAndDefault)
{
    EXPECT_EQ(StaticConfig::BindAll(), 87);
    std::set<std::string> seen;
    for (int32_t i = 0; i < StaticConfig::ValueCount; ++i) {
        const StaticConfig::Definition& d = StaticConfig::GetDefinition(i);
        SCOPED_TRACE(std::string(d.m_keyPath) + "\\" + d.m_valueName);
        // insert reports false for a repeated path, so two definitions sharing the same key and
        // name fail here. The backslash joins them just as it separates nested keys.
        EXPECT_TRUE(seen.insert(std::string(d.m_keyPath) + "\\" + d.m_valueName).second);
        const RegistryValue* value = GetRegistry().FindValue(d.m_keyPath, d.m_valueName);
        // A fatal assertion, since the next line dereferences value.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetType(), d.m_type);
        // Handle and lookup must reach the same object, not equal copies; otherwise a change in
        // the registry would not show through the handle.
        EXPECT_EQ(StaticConfig::Get(i).GetValue(), value);
    }
    EXPECT_EQ(seen.size(), 87u);
}

TEST_F(StaticConfigTest, DefaultsOfTheValuesTheEngineReads)
{
    EXPECT_FLOAT_EQ(StaticConfig::FPSLock().GetFloat(), 30.0f);
    EXPECT_FLOAT_EQ(StaticConfig::DeltaSecondsClamp().GetFloat(), 0.1f);
    EXPECT_EQ(StaticConfig::ScreenWidth().GetInt(), 640);
    EXPECT_EQ(StaticConfig::ScreenHeight().GetInt(), 480);
    EXPECT_EQ(StaticConfig::RefreshRate().GetInt(), 60);
    EXPECT_TRUE(StaticConfig::IsGame().GetBool());
    EXPECT_STREQ(StaticConfig::Database().GetString(), "Voidrunners");
    EXPECT_STREQ(StaticConfig::Level().GetString(), "FrontEnd");
    EXPECT_STREQ(StaticConfig::Checkpoint().GetString(), "Checkpoint");
    EXPECT_FALSE(StaticConfig::Paused().GetBool());
    EXPECT_FLOAT_EQ(StaticConfig::GlobalTimeScale().GetFloat(), 1.0f);
    EXPECT_EQ(StaticConfig::MaxOccluders().GetInt(), 8);
    EXPECT_FALSE(StaticConfig::RequestFullCollection().GetBool());
    EXPECT_EQ(StaticConfig::StepCount().GetInt(), 1);
    EXPECT_EQ(StaticConfig::StepSize().GetInt(), 50);

    struct Spot
    {
        const char* key;
        const char* name;
        float number;
    };
    const Spot spots[] = {
        {"Character", "RenderCharacterNameScale", 0.1f},
        {"Character", "InteractionRange", 3.0f},
        {"Shared_Game_Data\\Options", "Brightness", 0.4f},
        {"Shared_Game_Data\\Options", "Gamma", 0.2f},
        {"Shared_Game_Data\\Options", "MusicVolume", 0.8f},
        {"Camera", "CollideFadeDistance", 1.5f},
        {"Debug\\Collision", "RenderCollisionMaxDistance", 300.0f},
    };
    for (const Spot& s : spots) {
        const RegistryHandle* handle = StaticConfig::Find(s.key, s.name);
        ASSERT_NE(handle, nullptr) << s.name;
        EXPECT_FLOAT_EQ(handle->GetFloat(), s.number) << s.name;
    }
    EXPECT_EQ(StaticConfig::Find("Shared_Game_Data\\Options", "ShadowQuality")->GetInt(), 2);
    EXPECT_EQ(StaticConfig::Find("Shared_Game_Data\\Options", "ControllerConfig")->GetInt(), 1);
    EXPECT_FALSE(StaticConfig::Find("Debug\\UI", "Show Hotspots")->GetBool());
    EXPECT_FALSE(StaticConfig::Find("Entity\\AI Path", "RenderAIPathDistance")->GetBool());
    // A missing value or a null key path gives a null handle, so callers must check before
    // reading.
    EXPECT_EQ(StaticConfig::Find("Engine", "NoSuchValue"), nullptr);
    EXPECT_EQ(StaticConfig::Find(nullptr, "FPSLock"), nullptr);
}

TEST_F(StaticConfigTest, ARegistryDocumentOverridesTheDefaults)
{
    RegistryDocumentWriter reg;
    reg.AddFloat(reg.AddKey(reg.RootKey(), "Engine"), "FPSLock", 60.0f);
    RegistryDocumentWriter::NodeId startup = reg.AddKey(reg.RootKey(), "Startup");
    reg.AddString(startup, "Level", "Mission01");
    reg.AddBoolWord(startup, "IsGame", 0);
    RegistryDocumentWriter::NodeId shared = reg.AddKey(reg.RootKey(), "Shared_Game_Data");
    // The nested keys form the path Shared_Game_Data\Options, under which ScreenWidth is looked
    // up.
    reg.AddInt(reg.AddKey(shared, "Options"), "ScreenWidth", 1280);
    std::vector<uint8_t> bytes = reg.Write();
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(GetRegistry().LoadFromDocument(&stream));

    // The handles were bound in SetUp and are not bound again after loading, yet they read the new
    // values: FPSLock goes from 30 to 60.
    EXPECT_FLOAT_EQ(StaticConfig::FPSLock().GetFloat(), 60.0f);
    EXPECT_STREQ(StaticConfig::Level().GetString(), "Mission01");
    EXPECT_FALSE(StaticConfig::IsGame().GetBool());
    EXPECT_EQ(StaticConfig::ScreenWidth().GetInt(), 1280);
    // Absent from the document, so the default survives the load.
    EXPECT_FLOAT_EQ(StaticConfig::DeltaSecondsClamp().GetFloat(), 0.1f);

    StaticConfig::BindDefaults();
    EXPECT_FLOAT_EQ(StaticConfig::FPSLock().GetFloat(), 30.0f);
    EXPECT_STREQ(StaticConfig::Level().GetString(), "FrontEnd");
}

} // namespace
