/*
 * Drives the inventory classes from Lua: item entities are built from records, published as script
 * globals, and used by snippets whose results come back as text. Many tests then read the same C++
 * objects directly, which shows that a script write reached the entity's own record and not a
 * copy. The script manager and the item catalogue are singletons, so the fixture starts and shuts
 * down the scripts around each test, and a test that needs the catalogue builds it again. Snippets
 * within a test share one script state and one inventory, so their order matters.
 */
#include "BindingTestSupport.h"

#include "tests/gameplay/GameplayTestSupport.h"

#include "bindings/ScriptValues.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace inventory_documents;

// Counts the records script values take and give back.
class CountingAllocator : public ScriptValueAllocator {
public:
    void* Allocate(size_t size) override
    {
        // Counted before the malloc, so the total is of requests, whether or not memory was found.
        ++m_allocated;
        return std::malloc(size);
    }
    void Free(void* block) override
    {
        // A null block would count too. The totals of both methods agree only when the blocks
        // handed out have all come back.
        ++m_freed;
        std::free(block);
    }
    // Both counters start at zero for each test, because googletest builds a new fixture object
    // every time. Within a test they only grow, so a single stretch is measured as a difference.
    int m_allocated = 0;
    int m_freed = 0;
};

// The module "Engine" over a scene of item entities built from their records, with an
// inventory "Inventory" of 500 credits and one weapon set "AttackWeapons" (global inv).
class InventoryBindingsTest : public GameplayTest {
protected:
    void SetUp() override
    {
        GameplayTest::SetUp();
        m_slots.Install(&ServiceTable::m_scriptService, &Scripts());
        // The opener is handed over before Initialize, so that it is known when the script state
        // checked below comes up.
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(L(), nullptr);
        // From here on, the records that script values take are counted in m_values. The former
        // allocator is kept because TearDown has to put it back.
        m_previousAllocator = SetScriptValueAllocator(&m_values);
        m_inventory = AddInventory("Inventory", 900, {{"AttackWeapons", "", "", ""}}, {}, 500);
        ASSERT_NE(m_inventory, nullptr);
        SetGlobal("inv", m_inventory, "InventoryEntity *");
    }

    void TearDown() override
    {
        // The scripts shut down while m_values is still installed, so blocks released on the way
        // go back to the allocator that gave them. The allocator is restored after that, since
        // m_values dies with the fixture, and the scene is taken down last, when no script state
        // can reach its entities.
        Scripts().Shutdown();
        Scripts().SetModuleOpener(nullptr);
        SetScriptValueAllocator(m_previousAllocator);
        GameplayTest::TearDown();
    }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }
    static lua_State* L() { return Scripts().GetState(); }

    static void SetGlobal(const std::string& name, void* object, const char* typeText)
    {
        // A failed ASSERT leaves this helper but not the calling test. The global then stays
        // unset, and the snippets that use it fail afterwards. On success the pushed value is
        // popped by lua_setglobal, which keeps the stack level.
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name.c_str());
    }
    // The entity as a global of its class, and its handle as name .. "Handle".
    static void SetGlobalEntity(const std::string& name, Entity* entity, const char* typeText)
    {
        // Stops before the handle lookup when an item could not be built, so a null entity is
        // reported by its global's name.
        ASSERT_NE(entity, nullptr) << name;
        SetGlobal(name, entity, typeText);
        // Both forms are needed: the inventory's Add and Remove take a handle, while
        // SetCurrentEngine, SetCurrentWeapon and methods such as IsPurchased work on the entity
        // itself.
        SetGlobal(name + "Handle", HandleOf(entity), "EntityHandle *");
    }
    // Takes an expression, so snippets with statements are wrapped in a function that is called at
    // once. Several results are joined by single spaces, an empty text leaves nothing between two
    // spaces, and a raised error comes back as text that starts with "error: ".
    static std::string Eval(const std::string& expression) { return LuaEval(L(), expression); }
    // The cases run in order on the same script state, so a later case sees what an earlier one
    // wrote. A mismatch is recorded and the remaining cases still run.
    static void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }

    // An item of the kind with one condition on its common part.
    template <typename T>
    T* AddConditional(const char* typeName, const std::string& name, int n, int32_t cost, const char* type = "",
                      const char* description = "")
    {
        // The name serves twice, as two separate arguments of AddItem. An empty type writes no
        // condition at all, which gives an item judged on cost alone; type must not be null, since
        // its first character is read.
        return AddItem<T>(typeName, name, n, name, cost, [&](DocumentWriter& doc, NodeId, NodeId common) {
            if (type[0] != '\0')
                AddPreRequisite(doc, common, type, description);
        });
    }

    // Must stay alive until the script state is gone, because the state's values give their blocks
    // back to it. TearDown sees to that by shutting the scripts down first.
    CountingAllocator m_values;
    ScriptValueAllocator* m_previousAllocator = nullptr;
    InventoryEntity* m_inventory = nullptr;
};

TEST_F(InventoryBindingsTest, ItemRecordsAreTheEntitiesOwnAndKeepTheirTextsBounded)
{
    auto* engine = AddItem<FlightEngineInventoryItemEntity>(
        FlightEngineTypeName, "Engine", 1, "Engine", 0, [](DocumentWriter& doc, NodeId kind, NodeId common) {
            // Two entries whose names differ only in case: looking up 'attack' must give the first
            // one's 0.1 and not 0.2.
            AddFlightCharacteristics(doc, kind, "Attack", 0.1f, 0.0f, 0.0f);
            AddFlightCharacteristics(doc, kind, "ATTACK", 0.2f, 0.0f, 0.0f);
            // The type text is stored as a number, and scripts read "Rank" back as 5.
            AddPreRequisite(doc, common, "Rank", "3");
        });
    auto* gun = AddWeapon("Gun", 2, "HeavyShot", {{"Wing", true}, {"Nose", false}});
    auto* rocket = AddWeapon("Rocket", 3, "LightShot");
    // The droid is built but never fitted to the inventory. That is why the current special
    // ability stays nil below, even after the droid's own text is rewritten.
    auto* droid = AddDroid("Droid", 4, [](DocumentWriter& doc, NodeId kind) {
        doc.AddString(kind, "SpecialAbility", "Cloak");
        AddFlightCharacteristics(doc, kind, "Turret", 0.3f, 0.0f, 0.0f);
    });
    // Built with a null last argument, this entity ends up with no item record. GetItem then
    // answers nil, and CanPurchase answers true because there is neither a cost nor a condition to
    // fail.
    auto* plain = Build<InventoryItemEntity>("Plain", {ItemTypeName, "JX.Data.Level.EntityData"}, Id(5), nullptr);
    SetGlobalEntity("engine", engine, "FlightEngineInventoryItemEntity *");
    SetGlobalEntity("gun", gun, "WeaponInventoryItemEntity *");
    SetGlobalEntity("rocket", rocket, "WeaponInventoryItemEntity *");
    SetGlobalEntity("droid", droid, "DroidInventoryItemEntity *");
    SetGlobalEntity("plain", plain, "InventoryItemEntity *");

    // Texts written from a script are cut to the member's size less one: 300 characters become 255
    // in m_description and 63 in m_displayName, and 70 become 63 in a condition's description.
    // Writing nil empties the text, which shows as the two spaces in "255  63". An index outside
    // the count answers nil, including 2^31, which no int can hold.
    ExpectCases({
        // The records of each kind, through the kind's own getter and the common one.
        {"swig_type(engine:GetItem()), swig_type(engine:GetFlightEngineItem()), swig_type(gun:GetWeaponItem()), "
         "swig_type(droid:GetDroidItem()), plain:GetItem(), plain:CanPurchase(inv, nil, nil)",
         "InventoryItem * FlightEngineInventoryItem * WeaponInventoryItem * DroidInventoryItem * nil true"},
        {"(function() local item = engine:GetItem() item.m_description = string.rep('d', 300) "
         "local long = #engine:GetFlightEngineItem().m_description item.m_description = nil "
         "item.m_displayName = string.rep('n', 300) return long, engine:GetItem().m_description, "
         "#item.m_displayName end)()",
         "255  63"},
        // Conditions and restrictions: the records inside the item, nil outside the count.
        {"(function() local item = engine:GetItem() local c = item:GetPreRequisiteAtIndex(0) "
         "c.m_description = string.rep('7', 70) return item:GetNumPreRequisites(), c.m_preRequisiteType, "
         "#item:GetPreRequisiteAtIndex(0).m_description, item:GetPreRequisiteAtIndex(1), "
         "item:GetPreRequisiteAtIndex(-2), item:GetPreRequisiteAtIndex(2^31) end)()",
         "1 5 63 nil nil nil"},
        {"(function() local w = gun:GetWeaponItem() local r = w:GetRestriction(1) "
         "return w:GetNumRestrictions(), w:GetRestriction(0).m_restrictionName, r.m_restrictionName, "
         "swig_type(r.m_status), w:GetRestriction(2), w:GetRestriction(-1), w.m_shotType end)()",
         "2 Wing Nose BOOL * nil nil 1"},
        // The first entry of the name, in any case; nil for no entry and for a nil name.
        {"engine:GetFlightEngineItem():FindFlightCharacteristics('attack').m_TopSpeed, "
         "engine:GetFlightEngineItem():FindFlightCharacteristics(nil), "
         "droid:GetDroidItem():FindFlightCharacteristics('TURRET').m_TopSpeed, "
         "droid:GetDroidItem():FindFlightCharacteristics('Attack')",
         "0.1 nil 0.3 nil"},
        {"(function() local d = droid:GetDroidItem() d.m_specialAbility = string.rep('a', 300) "
         "d.m_specialAbilityDescription = string.rep('b', 300) d.m_shieldBonus = 5 d.m_lockOnTimePenalty = 2 "
         "return #d.m_specialAbility, #d.m_specialAbilityDescription, inv:GetCurrentSpecialAbility() end)()",
         "63 255 nil"},
        // Numbers truncate toward zero where the member is whole.
        {"(function() local item = gun:GetItem() item.m_cost = 2.9 local w = gun:GetWeaponItem() "
         "w.m_shotType = -0.5 return item.m_cost, w.m_shotType end)()",
         "2 0"},
    });
    // These checks read the C++ records without the script. They hold only if the getters handed
    // out the entity's own record: the cost 2.9 arrived as 2, the nil description as an empty
    // text, and the 70 sevens as 63.
    EXPECT_EQ(gun->GetWeaponItem()->m_cost, 2);
    EXPECT_STREQ(engine->GetItem()->m_description, "");
    EXPECT_EQ(std::string(engine->GetItem()->m_preRequisites[0].m_description), std::string(63, '7'));
    EXPECT_EQ(droid->GetDroidItem()->m_shieldBonus, 5.0f);
}

TEST_F(InventoryBindingsTest, RecordMembersReadInPlaceAndWriteWholeCopies)
{
    auto* engine = AddEngine("Engine", 1, "Attack", 0.5f);
    auto* gun = AddWeapon("Gun", 2, "LightShot", {{"Wing", true}});
    // The same slot name as the gun's but switched off, so a status copied over from the gun can
    // be told from the rocket's own.
    auto* rocket = AddWeapon("Rocket", 3, "HeavyShot", {{"Wing", false}});
    SetGlobalEntity("engine", engine, "FlightEngineInventoryItemEntity *");
    SetGlobalEntity("gun", gun, "WeaponInventoryItemEntity *");
    SetGlobalEntity("rocket", rocket, "WeaponInventoryItemEntity *");
    // A recognisable non-null value. The test carries it from one member to another and compares
    // it, and no asset has to exist behind it.
    auto* icon = reinterpret_cast<AssetHandle>(static_cast<uintptr_t>(0x1234));
    gun->GetItem()->m_enabled2DIconAsset = icon;

    // The first case tells a reference from a copy. SetX(4) through the member is seen by the next
    // read, so the member is read in place. After v is assigned, v:SetY(9) changes v alone and the
    // record keeps y = 2. The refused nil writes in the other cases must leave the earlier values
    // standing, which the C++ checks after this block confirm.
    ExpectCases({
        // The turn rate is the record's own vector; a vector written is copied in.
        {"(function() local fc = engine:GetFlightEngineItem():FindFlightCharacteristics('Attack') "
         "fc.m_TurnRate:SetX(4) local x = fc.m_TurnRate:GetX() local v = Engine.Vector(1, 2, 3) fc.m_TurnRate = v "
         "v:SetY(9) return x, fc.m_TurnRate:GetY(), fc.m_TurnRate:GetZ() end)()",
         "4 2 3"},
        {"(function() engine:GetFlightEngineItem():FindFlightCharacteristics('Attack').m_TurnRate = nil end)()",
         "error: Error in m_TurnRate (arg 2), expected 'Vector *' got 'nil'"},
        // The projectile type: in place, and copied whole from another weapon's.
        {"(function() local w = gun:GetWeaponItem() w.m_projectileTypeDesc.m_BaseDamage = 33 "
         "local d = w.m_projectileTypeDesc.m_BaseDamage w.m_projectileTypeDesc = rocket:GetWeaponItem()"
         ".m_projectileTypeDesc return d, w.m_projectileTypeDesc.m_Name end)()",
         "33 Rocket"},
        {"(function() gun:GetWeaponItem().m_projectileTypeDesc = nil end)()",
         "error: Error in m_projectileTypeDesc (arg 2), expected 'ProjectileTypeDesc *' got 'nil'"},
        // Icons and slot states are opaque copies that only go back into such members.
        {"(function() local item = gun:GetItem() local a, b = item.m_enabled2DIconAsset, item.m_enabled2DIconAsset "
         "item.m_disabled2DIconAsset = a return rawequal(a, b), swig_type(a) end)()",
         "false AssetHandle *"},
        {"(function() gun:GetItem().m_disabled2DIconAsset = nil end)()",
         "error: Error in m_disabled2DIconAsset (arg 2), expected 'AssetHandle *' got 'nil'"},
        {"(function() rocket:GetWeaponItem():GetRestriction(0).m_status = gun:GetWeaponItem():GetRestriction(0)"
         ".m_status end)()",
         ""},
        {"(function() gun:GetWeaponItem():GetRestriction(0).m_status = true end)()",
         "error: Error in m_status (arg 2), expected 'BOOL *' got 'boolean'"},
    });
    const FlightCharacteristics* entry = engine->GetFlightEngineItem()->FindFlightCharacteristics("Attack");
    // y is 2 from the vector (1, 2, 3), neither the later 9 nor anything left by the refused nil.
    EXPECT_EQ(entry->m_TurnRate.y, 2.0f);
    EXPECT_EQ(entry->m_TopSpeed, 0.5f) << "the other values stay";
    EXPECT_STREQ(gun->GetWeaponItem()->m_projectileTypeDesc.m_Name, "Rocket");
    // The handle went from the enabled icon through a script copy into the disabled one, and the
    // nil write refused afterwards did not clear it.
    EXPECT_EQ(gun->GetItem()->m_disabled2DIconAsset, icon);
    // The rocket's slot was built as false, so this 1 can only have come from the gun's status.
    EXPECT_EQ(rocket->GetWeaponItem()->GetRestriction(0)->m_status, 1);

    // Every copy goes at the next collection.
    Scripts().CollectAllGarbage();
    // Taken after a collection, as the starting point for the loop. Each of the 5000 rounds reads
    // one icon and one slot status, and each read allocates one copy, which makes 10000.
    // GetRestriction adds nothing, because it hands out the record in place.
    const int allocated = m_values.m_allocated;
    ASSERT_EQ(Eval("(function() local item = gun:GetWeaponItem() for i = 1, 5000 do "
                   "local a, s = item.m_enabled2DIconAsset, item:GetRestriction(0).m_status end end)()"),
              "");
    Scripts().CollectAllGarbage();
    EXPECT_EQ(m_values.m_allocated - allocated, 10000);
    // This compares the totals of the whole test, so the copies made by the cases above must be
    // gone too. A snippet that kept such a copy in a global would hold it alive and break the
    // equality.
    EXPECT_EQ(m_values.m_freed, m_values.m_allocated);
}

// Items of cost 500 (the inventory's credits) and 501, and items of cost 0 with a Rank 3, a
// Mission 7 and a Weapon "Gun Mk1" condition; Registry values Ranks\Three = 3, Ranks\Two = 2,
// Ranks\Title = "Ace" and Missions\Done\A = 7.
TEST_F(InventoryBindingsTest, CanPurchaseFollowsCostThenEveryCondition)
{
    // Costs exactly the credits at hand, so it checks that an equal amount is enough. The next
    // item costs one more and must be refused.
    SetGlobalEntity("even", AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Even", 1, 500),
                    "ShieldInventoryItemEntity *");
    SetGlobalEntity("dear", AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Dear", 2, 501),
                    "ShieldInventoryItemEntity *");
    SetGlobalEntity("ranked", AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Ranked", 3, 0, "Rank", "3"),
                    "ShieldInventoryItemEntity *");
    SetGlobalEntity("mission",
                    AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Mission", 4, 0, "Mission", "7"),
                    "ShieldInventoryItemEntity *");
    SetGlobalEntity("armed",
                    AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Armed", 5, 0, "Weapon", "gun MK1"),
                    "ShieldInventoryItemEntity *");
    WeaponInventoryItemEntity* gun = AddWeapon("Gun", 6, "LightShot");
    // The weapon condition is matched against this display name and not against the entity's name
    // "Gun". The condition says "gun MK1", so the match must also ignore case.
    std::snprintf(gun->GetItem()->m_displayName, InventoryItem::DisplayNameSize, "Gun Mk1");
    SetGlobalEntity("gun", gun, "WeaponInventoryItemEntity *");
    Registry& registry = GetRegistry();
    registry.FindOrCreateValue("Ranks", "Three")->SetInt(3);
    registry.FindOrCreateValue("Ranks", "Two")->SetInt(2);
    registry.FindOrCreateValue("Ranks", "Title")->SetString("Ace");
    // The value lies one key below "Missions". The condition is met both from 'Missions' and from
    // the key itself, so the search goes down into subkeys.
    registry.FindOrCreateValue("Missions\\Done", "A")->SetInt(7);

    // Each row holds the item, the rank value's path, the mission key and the expected answer.
    // Rank 3 passes with a stored 3 and fails with 2, but a nil path, a missing value or the text
    // "Ace" lets the purchase through. A mission condition is stricter: a nil key, a key without a
    // 7, or 'missions' in the wrong case refuses it. Rows contain nil, so their fields are read by
    // fixed index and never by length.
    const std::string result = Eval(R"((function()
        local cases = {
            { 'even', nil, nil, true }, { 'dear', nil, nil, false },
            { 'ranked', 'Ranks\\Three', nil, true }, { 'ranked', 'Ranks\\Two', nil, false },
            { 'ranked', nil, nil, true }, { 'ranked', 'Ranks\\Nothing', nil, true },
            { 'ranked', 'Ranks\\Title', nil, true },
            { 'mission', nil, nil, false }, { 'mission', nil, 'Missions', true },
            { 'mission', nil, '\\Missions\\Done', true }, { 'mission', nil, 'missions', false },
            { 'mission', nil, 'Ranks', false },
            { 'armed', nil, nil, false },
        }
        local wrong = {}
        for i, c in ipairs(cases) do
            if _G[c[1]]:CanPurchase(inv, c[2], c[3]) ~= c[4] then wrong[#wrong + 1] = i end
        end
        -- Owning the weapon, named by its display name in other letters, lets the last one through.
        inv:Add(gunHandle)
        local owned = armed:CanPurchase(inv, nil, nil)
        return table.concat(wrong, ','), owned, even:CanPurchase(nil, nil, nil)
    end)())");
    // The list of wrong rows comes first and must be empty, hence the leading space. Then true for
    // the armed item once the gun is owned, and false for a purchase without an inventory.
    EXPECT_EQ(result, " true false");
}

TEST_F(InventoryBindingsTest, PurchasesFollowTheItemList)
{
    WeaponInventoryItemEntity* a = AddWeapon("A", 1, "LightShot");
    WeaponInventoryItemEntity* b = AddWeapon("B", 2, "HeavyShot");
    WeaponInventoryItemEntity* c = AddWeapon("C", 3, "HeavyShot");
    FlightEngineInventoryItemEntity* engine = AddEngine("Engine", 4);
    SetGlobalEntity("a", a, "WeaponInventoryItemEntity *");
    SetGlobalEntity("b", b, "WeaponInventoryItemEntity *");
    SetGlobalEntity("c", c, "WeaponInventoryItemEntity *");
    SetGlobalEntity("engine", engine, "FlightEngineInventoryItemEntity *");

    // The second case leaves the list as a, b, c: the repeated a and the nil add nothing, and
    // Remove(nil) takes nothing away.
    ExpectCases({
        {"(function() local before = a:IsPurchased(inv) inv:Add(aHandle) local added = a:IsPurchased(inv) "
         "inv:Remove(aHandle) return before, added, a:IsPurchased(inv), a:IsPurchased(nil) end)()",
         "false true false false"},
        // Three items, one given twice, and nil, which stores nothing.
        {"(function() inv:Add(aHandle) inv:Add(bHandle) inv:Add(aHandle) inv:Add(nil) inv:Add(cHandle) "
         "inv:Remove(nil) end)()",
         ""},
    });
    // An ASSERT, because the check after the removal reads entry 0 and relies on this exact list.
    ASSERT_EQ(m_inventory->GetNumItems(), 3);
    ASSERT_EQ(Eval("(function() inv:Remove(aHandle) end)()"), "");
    // Removing a from a, b, c leaves c, b, so an index into the list does not stay with its item
    // after a removal.
    EXPECT_EQ(m_inventory->GetItemHandle(0), HandleOf(c)) << "the last entry moves into the freed place";
    EXPECT_EQ(m_inventory->GetNumItems(), 2);

    // Starting from c, b, the first case appends the engine once although it is fitted twice, then
    // a through shot type 2, while b is already there. The second case empties the weapon slot and
    // the engine slot by passing nil. A nil set name fits nothing and raises no error.
    ExpectCases({
        // Fitting adds once; shot type 2 fills no slot but still adds; the set name in any case.
        {"(function() inv:SetCurrentEngine(engine) inv:SetCurrentEngine(engine) "
         "inv:SetCurrentWeapon('AttackWeapons', 2, a) inv:SetCurrentWeapon('attackWEAPONS', 1, b) "
         "return inv:GetCurrentWeapon('ATTACKWEAPONS', 1):GetName(), "
         "inv:GetCurrentWeapon('AttackWeapons', 2), inv:GetCurrentWeapon('AttackWeapons', 0), "
         "inv:GetCurrentWeapon('Other', 1), inv:GetCurrentWeapon(nil, 1) end)()",
         "B nil nil nil nil"},
        {"(function() inv:SetCurrentWeapon('AttackWeapons', 1, nil) inv:SetCurrentWeapon(nil, 0, c) "
         "inv:SetCurrentEngine(nil) return inv:GetCurrentWeapon('AttackWeapons', 1), inv:GetCurrentEngine(), "
         "engine:IsPurchased(inv), b:IsPurchased(inv) end)()",
         "nil nil true true"},
    });
    // Emptying a slot does not give the item up, so the engine and b still count as purchased and
    // the total stays at four.
    EXPECT_EQ(m_inventory->GetNumItems(), 4) << "c, b, the engine and a";
}

TEST_F(InventoryBindingsTest, CreditsMoveAndTheMaximumOnlyRises)
{
    // Each step gives a method, its argument, and the credits and maximum expected after it; the
    // steps build on one another. Starting at 500, adding 400 lifts both to 900, and subtracting
    // 1000 goes to -100 without a floor while the maximum stays. Fractions are dropped toward
    // zero: 2.9 sets 2, and adding -2.9 to that ends at 0, not -1. Setting 1000 raises the maximum
    // again.
    const std::string result = Eval(R"((function()
        inv:SetCredits(800) inv:SetCredits(500)
        local steps = { { 'AddCredits', 400, 900, 900 }, { 'SubtractCredits', 1000, -100, 900 },
                        { 'SetCredits', 50, 50, 900 }, { 'AddCredits', -20, 30, 900 },
                        { 'SetCredits', 2.9, 2, 900 }, { 'AddCredits', -2.9, 0, 900 },
                        { 'SetCredits', 1000, 1000, 1000 } }
        local wrong = {}
        for i, s in ipairs(steps) do
            inv[s[1]](inv, s[2])
            if inv:GetCredits() ~= s[3] or inv:GetMaxCredits() ~= s[4] then
                wrong[#wrong + 1] = i .. ':' .. inv:GetCredits() .. '/' .. inv:GetMaxCredits()
            end
        end
        return table.concat(wrong, ' ')
    end)())");
    // Any step that went wrong would appear here as its number, the credits and the maximum, such
    // as "2:0/900".
    EXPECT_EQ(result, "");
    EXPECT_EQ(m_inventory->GetCredits(), 1000);
}

TEST_F(InventoryBindingsTest, BonusesComeFromTheFittedEngineShieldAndDroid)
{
    auto* engine = AddEngine("Engine", 1, "Attack", 0.25f);
    auto* shield = AddShield("Shield", 2, 10.0f);
    // The droid's entry is named "attack" and the engine's "Attack". The bonus must match both
    // without regard to case before it can add them.
    auto* droid = AddDroid("Droid", 3, [](DocumentWriter& doc, NodeId kind) {
        doc.AddSingle(kind, "ShieldBonus", 5.0f);
        doc.AddSingle(kind, "LockOnTimeBonus", 1.0f);
        doc.AddSingle(kind, "LockOnTimePenalty", 2.0f);
        doc.AddSingle(kind, "EnergyBonus", 0.5f);
        doc.AddString(kind, "SpecialAbility", "Cloak");
        AddFlightCharacteristics(doc, kind, "attack", 0.1f, 0.2f, 0.5f);
    });
    SetGlobalEntity("engine", engine, "FlightEngineInventoryItemEntity *");
    SetGlobalEntity("shield", shield, "ShieldInventoryItemEntity *");
    SetGlobalEntity("droid", droid, "DroidInventoryItemEntity *");
    // Never fitted. Its record only serves as the place the bonus is written to, which shows that
    // a lookup without equipment overwrites the values already there, 0.9 included, but keeps the
    // name.
    SetGlobalEntity("spare", AddEngine("Spare", 4, "Spare", 0.9f), "FlightEngineInventoryItemEntity *");

    // The order of the cases matters, as equipment is added along the way. The droid alone gives a
    // shield bonus of 5, and the shield adds its 10 to make 15. In the last case the output record
    // is also the engine's source record, so its 0.25 has to be taken into account before the
    // record is overwritten: 0.25 + 0.1 gives 0.35. The engine's entry itself then reads 0.35, so
    // the call has changed the item.
    ExpectCases({
        {"inv:GetCurrentShieldBonus(), inv:GetCurrentSpecialAbility(), inv:GetCurrentEnergyBonus(), "
         "inv:GetCurrentDamageBonus(), inv:GetCurrentSpecialAbilityDescription()",
         "0 nil 0 0 nil"},
        {"inv:GetCurrentFlightCharacteristicsBonus('Attack', nil)",
         "error: Error in GetCurrentFlightCharacteristicsBonus (arg 3), expected 'FlightCharacteristics &' got 'nil'"},
        // Without equipment: false, and the record's values zero.
        {"(function() local b = spare:GetFlightEngineItem():FindFlightCharacteristics('Spare') "
         "local found = inv:GetCurrentFlightCharacteristicsBonus('attack', b) "
         "return found, b.m_TopSpeed, b.m_TurnRate:GetX(), b.m_characteristicsName end)()",
         "false 0 0 Spare"},
        {"(function() inv:SetCurrentDroid(droid) local shieldAlone = inv:GetCurrentShieldBonus() "
         "inv:SetCurrentShield(shield) return shieldAlone, inv:GetCurrentShieldBonus(), "
         "inv:GetCurrentLockOnTimeBonus(), inv:GetCurrentLockOnTimePenalty(), inv:GetCurrentEnergyBonus(), "
         "inv:GetCurrentSpecialAbility() end)()",
         "5 15 1 2 0.5 Cloak"},
        // The engine's own record as the bonus: it ends as engine plus droid.
        {"(function() inv:SetCurrentEngine(engine) "
         "local own = engine:GetFlightEngineItem():FindFlightCharacteristics('ATTACK') "
         "local found = inv:GetCurrentFlightCharacteristicsBonus('Attack', own) "
         "return found, own.m_TopSpeed, own.m_AccelRate, "
         "engine:GetFlightEngineItem():FindFlightCharacteristics('Attack').m_TopSpeed, "
         "inv:GetCurrentFlightCharacteristicsBonus(nil, own) end)()",
         "true 0.35 0.2 0.35 false"},
    });
}

TEST_F(InventoryBindingsTest, TheItemListHoldsFortyTwo)
{
    // One more than the list can hold. The item numbers start at 1, so that each shield is built
    // with its own.
    for (int i = 0; i < 43; ++i) {
        ShieldInventoryItemEntity* shield = AddShield("Shield" + std::to_string(i), i + 1, 0.0f);
        ASSERT_NE(shield, nullptr);
        // Only the handle is published, since Add takes handles. The snippet casts it back to the
        // entity to ask IsPurchased.
        SetGlobal("shield" + std::to_string(i), HandleOf(shield), "EntityHandle *");
    }
    // Adding the forty-third item raises no error and stores nothing, so a script can learn of it
    // only by asking afterwards.
    ASSERT_EQ(Eval("(function() for i = 0, 42 do inv:Add(_G['shield' .. i]) end "
                   "return Engine.CastToShieldInventoryItemEntity(shield41):IsPurchased(inv), "
                   "Engine.CastToShieldInventoryItemEntity(shield42):IsPurchased(inv) end)()"),
              "true false");
    EXPECT_EQ(m_inventory->GetNumItems(), 42);
}

// Weapons in catalogue order: W1 light (Wing on), W2 heavy (Wing off), W3 heavy, W4 light
// (Wing on); an engine and a shield beside them.
TEST_F(InventoryBindingsTest, TheCatalogueSortsAndNarrowsTheScenesItems)
{
    AddWeapon("W1", 1, "LightShot", {{"Wing", true}});
    AddWeapon("W2", 2, "HeavyShot", {{"Wing", false}});
    AddWeapon("W3", 3, "HeavyShot");
    // The slot name is in lower case here, so the 'WING' filter has to match two spellings to give
    // W1,W4.
    AddWeapon("W4", 4, "LightShot", {{"wing", true}});
    AddEngine("Engine", 5);
    AddShield("Shield", 6, 0.0f);
    // Helpers put in front of each filter snippet. run takes its steps in order, either the text
    // 'start' or a pair of a name and a flag, and returns the names left in the filtered list. A
    // pair may hold nil as its name, which is passed on as a nil argument; a step itself may not
    // be nil, as ipairs would stop there.
    const std::string prelude = R"(
        local db = Engine.GetInventoryDatabase()
        local function filtered()
            local names = {}
            for i = 0, db:GetNumFilteredWeaponEntities() - 1 do
                names[#names + 1] = Engine.CastToEntity(db:GetFilteredWeaponEntity(i)):GetName()
            end
            return table.concat(names, ',')
        end
        local function run(...)
            local steps = { ... }
            for _, step in ipairs(steps) do
                if step == 'start' then db:StartWeaponFilter() else db:AddWeaponFilter(step[1], step[2]) end
            end
            return filtered()
        end
    )";
    // The helpers are locals of the function built here, so they are made anew for each call. The
    // filtered list belongs to the database and lasts from one call to the next, which is why most
    // runs begin with 'start'.
    auto filter = [&](const std::string& steps) {
        return Eval("(function() " + prelude + " return " + steps + " end)()");
    };
    // The catalogue is built from the items in the scene at this moment, so the weapons, engine
    // and shield have to be added first.
    ASSERT_EQ(Eval("(function() Engine.GetInventoryDatabase():Initialize() end)()"), "");
    // Types 5 and -1 count all six items, just as type 0 does, while type 3 counts the four
    // weapons. Reads by index are bounded by their own list: weapon 4, entry 6 of all items, and
    // negative or huge indices answer nil.
    ExpectCases({
        {"(function() local db = Engine.GetInventoryDatabase() return db:GetNumEntitiesByType(0), "
         "db:GetNumEntitiesByType(5), db:GetNumEntitiesByType(-1), db:GetNumEntitiesByType(3), "
         "db:GetNumWeaponEntities(), db:GetNumFlightEngineEntities(), db:GetNumShieldEntities(), "
         "db:GetNumDroidEntities(), db:GetNumFilteredWeaponEntities() end)()",
         "6 6 6 4 4 1 1 0 0"},
        {"(function() local db = Engine.GetInventoryDatabase() return db:GetWeaponEntity(-2), db:GetWeaponEntity(4), "
         "db:GetWeaponEntity(2^31), db:GetEntityByType(1, 1), db:GetEntityByType(0, 6), db:GetDroidEntity(0), "
         "db:GetFilteredWeaponEntity(0), Engine.CastToEntity(db:GetEntityByType(2, 0)):GetName() end)()",
         "nil nil nil nil nil nil nil Shield"},
    });
    // Without a start, right after building, the filtered list is empty.
    EXPECT_EQ(filter("run({ 'HeavyShot', true })"), "");
    // With true, a filter keeps the weapons that have the named shot type or the named slot
    // switched on; with false, it keeps the others. The heavy weapons are W2 and W3, so the next
    // check gets W1 and W4.
    EXPECT_EQ(filter("run('start', { 'heavyshot', true })"), "W2,W3");
    EXPECT_EQ(filter("run('start', { 'HEAVYSHOT', false })"), "W1,W4");
    EXPECT_EQ(filter("run('start', { 'Tail', true })"), "");
    EXPECT_EQ(filter("run('start', { 'Tail', false })"), "W1,W2,W3,W4");
    EXPECT_EQ(filter("run('start', { 'WING', true })"), "W1,W4");
    // A slot that is switched off and a slot that is not listed count the same here: W2 has Wing
    // off and W3 has no slots at all.
    EXPECT_EQ(filter("run('start', { 'Wing', false })"), "W2,W3");
    EXPECT_EQ(filter("run('start', { 'HeavyShot', true }, { 'Wing', false })"), "W2,W3");
    // The first filter leaves W1 and W4. Both have Wing on, so the second one removes them.
    EXPECT_EQ(filter("run('start', { 'LightShot', true }, { 'Wing', false })"), "");
    // Filters accumulate; a start begins again from every weapon.
    EXPECT_EQ(filter("run({ 'LightShot', true }, 'start', { nil, false })"), "W1,W2,W3,W4");
    // A nil name matches no weapon, so true keeps none; with false, as in the check above, all
    // four stay.
    EXPECT_EQ(filter("run('start', { nil, true })"), "");
    // A number is not taken as a truth value, although Lua itself would treat 1 as true. The
    // database is argument 1, which makes the flag arg 3.
    EXPECT_EQ(Eval("Engine.GetInventoryDatabase():AddWeaponFilter('Wing', 1)"),
              "error: Error in AddWeaponFilter (arg 3), expected 'bool' got 'number'");
    // After UnInitialize the same calls still answer, with zero counts and nil, and raise no
    // error.
    EXPECT_EQ(Eval("(function() local db = Engine.GetInventoryDatabase() db:UnInitialize() "
                   "return db:GetNumEntitiesByType(0), db:GetNumWeaponEntities(), db:GetWeaponEntity(0) end)()"),
              "0 0 nil");
}

TEST_F(InventoryBindingsTest, TheCatalogueTakesTheFirstFortyTwoItems)
{
    // Eight more than the catalogue takes. A null shield ends the test at once, as the index
    // checks below rely on an unbroken row.
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(AddShield("Shield" + std::to_string(i), i + 1, 0.0f), nullptr);
    // Indices run from 0, so 41 is the last entry, and its name shows that the first items were
    // kept in the order they were added.
    EXPECT_EQ(Eval("(function() local db = Engine.GetInventoryDatabase() db:Initialize() "
                   "return db:GetNumEntitiesByType(0), db:GetNumShieldEntities(), "
                   "Engine.CastToEntity(db:GetShieldEntity(41)):GetName(), db:GetShieldEntity(42) end)()"),
              "42 42 Shield41 nil");
}

// Every method and attribute of the inventory classes, called with no arguments and with 1 to
// 6 copies of each bad value: nil, a number, a non-numeric string, a 300-character text, a
// table, a userdata of another type, a value whose entity is gone, a stale handle, NaN, -2 and
// +-2^31. Each call raises an error with a message or answers; the sanitizers watch the run.
constexpr const char* InventoryBindingsSweep = R"(
local big = 2^31
local long = string.rep('x', 300)
local bad = { function() return nil end, function() return 5 end, function() return 'abc' end,
              function() return long end, function() return {} end,
              function() return Engine.GetInputManager() end, function() return stale end,
              function() return staleHandle end, function() return 0/0 end, function() return -2 end,
              function() return big end, function() return -big end }
local members = 0
for class, object in pairs(objects) do
    local meta = classes[class]
    for _, part in ipairs({ '.fn', '.get', '.set' }) do
        for name, f in pairs(meta[part] or {}) do
            members = members + 1
            try(f, nil, nil)
            try(f, object, nil)
            for _, make in ipairs(bad) do try(f, object, make) try(f, nil, make) end
            collectgarbage('collect')
        end
    end
end
return calls, errors, members
)";

TEST_F(InventoryBindingsTest, EveryMethodAndAttributeRefusesOrAnswersNeutrally)
{
    auto* engine = AddEngine("Engine", 1, "Attack", 0.25f);
    auto* shield = AddShield("Shield", 2, 10.0f);
    auto* gun = AddWeapon("Gun", 3, "LightShot", {{"Wing", true}});
    auto* droid = AddDroid("Droid", 4, [](DocumentWriter& doc, NodeId kind) {
        AddFlightCharacteristics(doc, kind, "Attack", 0.1f, 0.2f, 0.5f);
    });
    // Supplies a real condition record, as the other items here are built without one and the
    // sweep needs a live object of that class.
    auto* ranked = AddConditional<ShieldInventoryItemEntity>(ShieldTypeName, "Ranked", 5, 0, "Rank", "3");
    // With an engine and a droid fitted and the catalogue filled, the methods that read them have
    // real data to work on when a call does get through.
    m_inventory->SetCurrentEngine(engine);
    m_inventory->SetCurrentDroid(droid);
    InventoryDatabase::Instance().Initialize();

    EntityData goneData;
    auto gone = std::make_unique<Entity>();
    // The id must be in place before Initialize reads the data, and the same id is used later to
    // register the handle and to clear it.
    DynamicEntityID::MakeDynamic(goneData.m_id);
    gone->Initialize(goneData);
    // Both script values are made while the entity is alive. Then the handle is cleared and the
    // entity destroyed, in that order, which leaves two globals that outlive what they refer to.
    // The sweep uses them as bad arguments.
    SetGlobal("stale", gone.get(), "Entity *");
    SetGlobal("staleHandle", EntityHandle::Register(gone.get(), goneData.m_id), "EntityHandle *");
    EntityHandle::ClearHandle(goneData.m_id);
    gone.reset();

    // The table stays on the Lua stack while the loop below fills it. Each pushed object is popped
    // by lua_setfield, so the table is on top again when it becomes the global "objects".
    lua_newtable(L());
    const struct
    {
        // Used twice: with " *" added it is the type text for the push, and on its own it is the
        // key the sweep looks up in "classes". It must therefore match the bound class name
        // exactly.
        const char* m_class;
        void* m_object;
    } objects[] = {
        {"InventoryItemPreRequisite",
         const_cast<InventoryItemPreRequisite*>(ranked->GetItem()->GetPreRequisiteAtIndex(0))},
        {"InventoryItem", ranked->GetItem()},
        {"InventoryItemEntity", ranked},
        {"FlightCharacteristics",
         const_cast<FlightCharacteristics*>(engine->GetFlightEngineItem()->FindFlightCharacteristics("Attack"))},
        {"FlightEngineInventoryItem", engine->GetFlightEngineItem()},
        {"FlightEngineInventoryItemEntity", engine},
        {"ShieldInventoryItem", shield->GetShieldItem()},
        {"ShieldInventoryItemEntity", shield},
        {"WeaponSlotRestriction", const_cast<WeaponSlotRestriction*>(gun->GetWeaponItem()->GetRestriction(0))},
        {"WeaponInventoryItem", gun->GetWeaponItem()},
        {"WeaponInventoryItemEntity", gun},
        {"DroidInventoryItem", droid->GetDroidItem()},
        {"DroidInventoryItemEntity", droid},
        {"InventoryDatabase", &InventoryDatabase::Instance()},
        {"InventoryEntity", m_inventory},
    };
    for (const auto& entry : objects) {
        ASSERT_NE(entry.m_object, nullptr) << entry.m_class;
        ASSERT_TRUE(PushEngineObject(L(), entry.m_object, (std::string(entry.m_class) + " *").c_str()));
        lua_setfield(L(), -2, entry.m_class);
    }
    lua_setglobal(L(), "objects");
    // SWIG's Lua runtime keeps its class metatables in a registry table under this name. The sweep
    // walks their .fn, .get and .set tables, so a newly bound member of these classes is covered
    // without being listed here.
    lua_pushstring(L(), "SWIG");
    lua_rawget(L(), LUA_REGISTRYINDEX);
    lua_setglobal(L(), "classes");

    SweepCounts counts;
    // The 6 is the largest number of bad arguments given to one call.
    ASSERT_TRUE(RunBadValueSweep(L(), 6, InventoryBindingsSweep, counts));
    // These floors show that the sweep really ran, as one that found no members would otherwise
    // pass without a single call. More than half of the calls must end in an error, since most bad
    // values have to be refused.
    EXPECT_GT(counts.m_calls, 10000);
    EXPECT_GT(counts.m_errors, counts.m_calls / 2);
    EXPECT_GE(counts.m_members, 150);
    // The lists still hold real entries: every owned item is an entity handle.
    for (int32_t i = 0; i < m_inventory->GetNumItems(); ++i)
        EXPECT_NE(m_inventory->GetItemHandle(i), nullptr);
    // The sweep also calls the methods that add and fit items, and they must not take the list
    // past its fixed size.
    EXPECT_LE(m_inventory->GetNumItems(), InventoryEntity::MaxItems);
}

// The records of an item entity, read through it and through each other, once the level that
// placed the entity unloads it.
TEST_F(InventoryBindingsTest, ItemRecordsReadAsNilOnceTheirEntityGoes)
{
    WeaponInventoryItemEntity* gun = AddWeapon("Gun", 1, "Linear", {{"Wing", true}});
    ASSERT_NE(gun, nullptr);
    SetGlobal("gunEntity", gun, "WeaponInventoryItemEntity *");
    // The names are globals on purpose, because the snippets after the removal use the same values
    // again. The assert reads them while the entity is alive, so the errors expected later can be
    // put down to the removal.
    ASSERT_EQ(LuaError(L(),
                       "item = gunEntity:GetItem() weapon = gunEntity:GetWeaponItem() "
                       "restriction = weapon:GetRestriction(0) desc = weapon.m_projectileTypeDesc "
                       "assert(item.m_cost == 0 and restriction.m_restrictionName == 'Wing' and desc ~= nil)"),
              "");
    // The gun pointer is not used after this line. The script still holds its five values.
    RemoveEntity(gun);
    // The values are still in their globals, yet each is refused as nil at arg 1, the object
    // itself. This also holds for restriction and desc, which were reached through the weapon
    // record and not directly from the entity, so they too depend on the entity's life.
    const SnippetCase cases[] = {
        {"item:GetNumPreRequisites()",
         "error: Error in GetNumPreRequisites (arg 1), expected 'InventoryItem *' got 'nil'"},
        {"item.m_cost", "error: Error in m_cost (arg 1), expected 'InventoryItem *' got 'nil'"},
        {"weapon:GetNumRestrictions()",
         "error: Error in GetNumRestrictions (arg 1), expected 'WeaponInventoryItem const *' got 'nil'"},
        {"restriction.m_restrictionName",
         "error: Error in m_restrictionName (arg 1), expected 'WeaponSlotRestriction *' got 'nil'"},
        {"desc.m_MaxTravelDistance",
         "error: Error in m_MaxTravelDistance (arg 1), expected 'ProjectileTypeDesc *' got 'nil'"},
        {"gunEntity:GetItem()",
         "error: Error in GetItem (arg 1), expected 'WeaponInventoryItemEntity const *' got 'nil'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

} // namespace
