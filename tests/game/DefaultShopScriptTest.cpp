/*
 * Runs the Sector_1 level script in a real Lua state against the inventory scene and checks the
 * shop step from both sides, by the values the script returns and by the inventory entity itself.
 * The fixture brings up the script manager with the engine module and takes it down before the
 * scene. Each test first runs the level script to define its functions, then the shop chunk, which
 * relies on those globals staying in the same state.
 */
#include "CampaignSceneFixture.h"

#include "bindings/EngineModule.h"
#include "engine/app/Engine.h"
#include "script/Lua.h"
#include "script/ScriptManager.h"
#include "support/GameDatabaseWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The default inventory scene with the script module "Engine" open, as a level script finds it.
class DefaultShopScriptTest : public CampaignSceneTest {
protected:
    void SetUp() override
    {
        CampaignSceneTest::SetUp();
        // The service and the module opener are set before Initialize, so that the new state can
        // find both.
        m_slots.Install(&ServiceTable::m_scriptService, &Scripts());
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(Scripts().GetState(), nullptr);
    }

    void TearDown() override
    {
        Scripts().Shutdown();
        // The script manager is a singleton that outlives the test, so the opener is taken back
        // for the next one.
        Scripts().SetModuleOpener(nullptr);
        CampaignSceneTest::TearDown();
    }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }

    // Runs the chunk; its error message, or "" and its three results as text.
    static std::string Run(const std::string& code)
    {
        lua_State* L = Scripts().GetState();
        // The call runs only if the chunk loaded. Either failure leaves one message on the stack,
        // hence the single pop; success leaves exactly three results, padded with nil by Lua.
        if (luaL_loadbuffer(L, code.data(), code.size(), "shop") != 0 || lua_pcall(L, 0, 3, 0) != 0) {
            std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return "error: " + message;
        }
        std::string text;
        // Index -3 is the first result and -1 the last. Lua counts numbers as strings here, so
        // 700, 0.5 and a name become "700 0.5 HeavyShield_Lv2".
        for (int i = -3; i < 0; ++i)
            text += std::string(i == -3 ? "" : " ") + (lua_isstring(L, i) ? lua_tostring(L, i) : "nil");
        lua_pop(L, 3);
        return text;
    }
};

// The shop step of Sector_1's level script, run on its own, and what the inventory holds after.
constexpr const char* ShopChunk = R"(
Sector_1.BuyShield(Sector_1:New())
local inventory = Engine.CastToInventoryEntity(Engine.GetSceneManager():GetEntityFromLookup('FCP_Inventory'))
local shield = inventory:GetCurrentShield()
return inventory:GetCredits(), inventory:GetCurrentShieldBonus(), shield ~= nil and shield:GetName() or nil
)";

TEST_F(DefaultShopScriptTest, Sector1sScriptBuysAndFitsTheShieldOnSale)
{
    const std::string script = GameDatabaseWriter::MissionScript(GameDatabaseWriter::LevelScriptName);
    ASSERT_FALSE(script.empty());
    // The added return makes a clean run give three nils, so an error in the script shows as a
    // different text.
    ASSERT_EQ(Run(script + "\nreturn nil, nil, nil"), "nil nil nil");
    ASSERT_EQ(Run(ShopChunk),
              std::to_string(InventorySceneWriter::Credits - InventorySceneWriter::ShopShieldCost) + " 0.5 " +
                  InventorySceneWriter::ShopShieldName);
    InventoryEntity* inventory = Inventory();
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->GetCredits(), 700);
    EXPECT_EQ(inventory->GetMaxCredits(), 1000);
    EXPECT_FLOAT_EQ(inventory->GetCurrentShieldBonus(), InventorySceneWriter::ShopShieldBonus);
    EXPECT_EQ(inventory->GetNumItems(), 9);
    // A second run finds nothing more to buy.
    EXPECT_EQ(Run(ShopChunk), "700 0.5 HeavyShield_Lv2");
}

TEST_F(DefaultShopScriptTest, Sector1sScriptBuysNothingThePlayerCannotAfford)
{
    const std::string script = GameDatabaseWriter::MissionScript(GameDatabaseWriter::LevelScriptName);
    ASSERT_EQ(Run(script + "\nreturn nil, nil, nil"), "nil nil nil");
    InventoryEntity* inventory = Inventory();
    ASSERT_NE(inventory, nullptr);
    // One credit short of the price, the closest case that must still be refused.
    inventory->SetCredits(InventorySceneWriter::ShopShieldCost - 1);
    const ShieldInventoryItemEntity* fitted = inventory->GetCurrentShield();
    Run(ShopChunk);
    EXPECT_EQ(inventory->GetCredits(), InventorySceneWriter::ShopShieldCost - 1);
    EXPECT_EQ(inventory->GetCurrentShield(), fitted);
    // One item fewer than after the purchase in the test above.
    EXPECT_EQ(inventory->GetNumItems(), 8);
}

} // namespace
