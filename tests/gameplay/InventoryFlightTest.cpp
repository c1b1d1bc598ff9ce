/*
 * Checks that what is fitted in an inventory reaches a flying craft. Each test builds a tuning
 * entity, a craft that uses it and an inventory with an engine or a droid, then hands the
 * inventory to the craft by its handle. The results are read from the craft: its top speed for the
 * current step, or the number of steps it needs to lock on.
 */
#include "tests/characters/FlightCraftTestSupport.h"

#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/InventoryDocumentWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace inventory_documents;

// The records refer to each other by these ids: the inventory names its engine and droid, and the
// craft names its tuning.
const char* const CraftId = "00000036-0000-0000-0000-00000000c001";
const char* const InventoryFlightTuningId = "00000036-0000-0000-0000-00000000d001";
const char* const EngineId = "00000036-0000-0000-0000-00000000e001";
const char* const InventoryFlightDroidId = "00000036-0000-0000-0000-00000000e002";
const char* const InventoryFlightInventoryId = "00000036-0000-0000-0000-00000000e003";

// A craft flying with the real inventory entity: its fitted engine's and droid's entries.
class InventoryFlightTest : public FlightCraftTest {
protected:
    void SetUp() override
    {
        FlightCraftTest::SetUp();
        GameplayEntityTypes::Catalogue();
    }

    // An item of the kind with one bonus entry of the name.
    template <typename T>
    T* AddBonusItem(const char* typeName, const std::string& name, const char* id, const std::string& entry,
                    float topSpeed, float lockOnPenalty)
    {
        // The lambda's parts follow the chain, so parts[0] is the kind's own node and parts[1] the
        // common item node. The entry name has to match the name of the craft's tuning for the
        // bonus to apply.
        return Add<T>(name, {typeName, ItemTypeName, "JX.Data.Level.EntityData"}, id, Vector::ZeroVector,
                      [=](DocumentWriter& doc, const Parts& parts) {
                          AddItemCommon(doc, parts[1], name, "", 0);
                          AddFlightCharacteristics(doc, parts[0], entry, topSpeed, 0.0f, 0.0f);
                          // A penalty of zero is left out of the record, so that case also covers
                          // a droid without the field.
                          if (lockOnPenalty != 0.0f)
                              doc.AddSingle(parts[0], "LockOnTimePenalty", lockOnPenalty);
                      });
    }

    InventoryEntity* AddFittedInventory(const std::string& engine, const std::string& droid)
    {
        // No items are listed: the engine or droid is fitted by id alone, and an empty string
        // leaves its slot empty.
        return Add<InventoryEntity>("Inventory", {InventoryTypeName, "JX.Data.Level.EntityData"},
                                    InventoryFlightInventoryId, Vector::ZeroVector,
                                    [=](DocumentWriter& doc, const Parts& parts) {
                                        AddInventoryFields(doc, parts[0], {}, {}, engine, "", droid, 0);
                                    });
    }
};

TEST_F(InventoryFlightTest, TheFittedEngineRaisesTheTopSpeedByItsBonus)
{
    AddTuning("Main", InventoryFlightTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), InventoryFlightTuningId, true);
    ASSERT_NE(craft, nullptr);
    // Built before the inventory that names it, since an id without an entity would leave the slot
    // empty. The entry "main" matches the tuning "Main" because case is ignored.
    ASSERT_NE(
        AddBonusItem<FlightEngineInventoryItemEntity>(FlightEngineTypeName, "Engine", EngineId, "main", 0.25f, 0.0f),
        nullptr);
    InventoryEntity* inventory = AddFittedInventory(EngineId, "");
    ASSERT_NE(inventory, nullptr);
    craft->SetInventoryEntity(HandleOf(inventory));

    FlightCharacteristics c;
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    // The bonus is a fraction of the tuned speed: 100 * (1 + 0.25) = 125.
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 125.0f);
    // The craft is not told about the change. The next call reads the inventory afresh and gives
    // the plain 100.
    inventory->SetCurrentEngine(nullptr);
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 100.0f);
}

TEST_F(InventoryFlightTest, TheFittedDroidsPenaltySlowsTheLockOn)
{
    struct Case
    {
        float penalty;
        int32_t frames;
    };
    // A penalty of 0.5 doubles the steps, which fits 90 / (1 - 0.5) = 180.
    for (const Case& c : {Case{0.0f, 90}, Case{0.5f, 180}}) {
        SCOPED_TRACE(c.penalty);
        FlightCharacterTuningEntity* tuning = AddTuning("Tuning", InventoryFlightTuningId, CraftHandling(), true, 3.0f);
        FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), InventoryFlightTuningId, true);
        ASSERT_NE(craft, nullptr);
        auto* droid = AddBonusItem<DroidInventoryItemEntity>(DroidTypeName, "Droid", InventoryFlightDroidId, "Tuning",
                                                             0.0f, c.penalty);
        InventoryEntity* inventory = AddFittedInventory("", InventoryFlightDroidId);
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(inventory->GetCurrentDroid(), droid);
        craft->SetInventoryEntity(HandleOf(inventory));
        // The tuning entity serves as the target simply because it is another entity in the scene
        // with a handle.
        craft->SetLockTarget(HandleOf(tuning));
        float amount = 0.0f;
        // Runs all steps but the last, so the lock must still be incomplete. The next step has to
        // finish it, with a tolerance for the rounding that builds up over the steps.
        for (int32_t i = 0; i < c.frames - 1; ++i)
            amount = craft->LockOnTarget(Step);
        EXPECT_LT(amount, 1.0f);
        EXPECT_NEAR(craft->LockOnTarget(Step), 1.0f, 1e-4f);
        // Both cases use the same ids, so everything must be gone before the next round builds it
        // again. The inventory goes before the droid it names, and the craft before its tuning.
        RemoveEntity(inventory);
        RemoveEntity(droid);
        RemoveEntity(craft);
        RemoveEntity(tuning);
    }
}

} // namespace
