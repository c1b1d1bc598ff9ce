#include "CampaignSceneFixture.h"

#include "bindings/EngineModule.h"
#include "engine/app/Engine.h"
#include "engine/services/EngineServices.h"
#include "script/Lua.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The default inventory scene with the script module "Engine" open, as a level script finds it.
class DefaultShopScriptTest : public CampaignSceneTest {
protected:
    void SetUp() override
    {
        CampaignSceneTest::SetUp();
        EngineServices table = m_services->MakeTable();
        table.m_script = &Scripts();
        Engine::Instance().SetServices(table);
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(Scripts().GetState(), nullptr);
    }

    void TearDown() override
    {
        Scripts().Shutdown();
        Scripts().SetModuleOpener(nullptr);
        CampaignSceneTest::TearDown();
    }

    static ScriptManager& Scripts() { return ScriptManager::GetInstance(); }

    // Runs the chunk; its error message, or "" and its three results as text.
    static std::string Run(const std::string& code)
    {
        lua_State* L = Scripts().GetState();
        if (luaL_loadbuffer(L, code.data(), code.size(), "shop") != 0 || lua_pcall(L, 0, 3, 0) != 0) {
            std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return "error: " + message;
        }
        std::string text;
        for (int i = -3; i < 0; ++i)
            text += std::string(i == -3 ? "" : " ") + (lua_isstring(L, i) ? lua_tostring(L, i) : "nil");
        lua_pop(L, 3);
        return text;
    }
};

// The shop step of a level script: every shield of the catalogue the player does not own and
// may buy is paid for and fitted.
constexpr const char* ShopChunk = R"(
local inventory = Engine.CastToInventoryEntity(Engine.GetSceneManager():GetEntityFromLookup('FCP_Inventory'))
local catalogue = Engine.GetInventoryDatabase()
catalogue:Initialize()
for i = 0, catalogue:GetNumShieldEntities() - 1 do
    local handle = catalogue:GetShieldEntity(i)
    local shield = Engine.CastToShieldInventoryItemEntity(handle)
    if not shield:IsPurchased(inventory) and shield:CanPurchase(inventory, 'Player\\Rank', 'Missions') then
        inventory:SubtractCredits(shield:GetItem().m_cost)
        inventory:Add(handle)
        inventory:SetCurrentShield(shield)
    end
end
return inventory:GetCredits(), inventory:GetCurrentShieldBonus(), inventory:GetCurrentShield():GetName()
)";

TEST_F(DefaultShopScriptTest, ALevelScriptBuysAndFitsTheShieldOnSale)
{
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

} // namespace
