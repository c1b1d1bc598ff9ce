/*
 * Tests the inventory entity from record to saved blob: what it builds from its data, how items,
 * weapon sets and fitted slots change, how credits and bonuses add up, and how Save and Load treat
 * good and damaged bytes. The tests build items through the base fixture and compare the
 * inventory's handles and entity pointers with them. The Put helpers assemble expected blobs byte
 * by byte, so the saved layout is checked independently of Save. Limits such as four sets and
 * forty-two items are tested on both sides.
 */
#include "GameplayTestSupport.h"

#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace inventory_documents;

class InventoryEntityTest : public GameplayTest {
protected:
    // Writes the low byte first whatever the host's byte order. The value 1184, which is 0x4A0,
    // becomes A0 04 00 00.
    static void PutWord(std::vector<uint8_t>& blob, size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            blob[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // An id takes 16 bytes, as four words in the order of m_words.
    static void PutID(std::vector<uint8_t>& blob, size_t offset, const EntityID& id)
    {
        for (size_t i = 0; i < 4; ++i)
            PutWord(blob, offset + 4 * i, id.m_words[i]);
    }
    // Copies no terminator and relies on the blob being zero-filled, so the rest of the 64-byte
    // field reads as padding.
    static void PutName(std::vector<uint8_t>& blob, size_t offset, const std::string& name)
    {
        std::memcpy(blob.data() + offset, name.data(), name.size());
    }

    static EntityHandle* H(const Entity* entity) { return HandleOf(entity); }

    // Loads the blob; the result and whether the cursor moved by it.
    static uint32_t LoadBlob(InventoryEntity* inventory, const std::vector<uint8_t>& blob, size_t available)
    {
        // The size is passed apart from the blob so that a test can claim fewer bytes than there
        // are. A refused load returns 0, and then the check below shows that the cursor did not
        // move.
        const uint8_t* cursor = blob.data();
        const uint32_t loaded = inventory->Load(cursor, static_cast<uint32_t>(available));
        EXPECT_EQ(cursor, blob.data() + loaded);
        return loaded;
    }
};

TEST_F(InventoryEntityTest, PostInitializeBuildsTheInventoryFromItsRecord)
{
    WeaponInventoryItemEntity* gun = AddWeapon("Gun", 1, "LightShot");
    WeaponInventoryItemEntity* rocket = AddWeapon("Rocket", 2, "HeavyShot");
    FlightEngineInventoryItemEntity* engine = AddEngine("Engine", 3);
    ShieldInventoryItemEntity* shield = AddShield("Shield", 4, 0.25f);
    // Each set is a name followed by its light, heavy and explosive ids. Five sets go past the
    // limit of four, the 70-character name is longer than a set name can hold, and no entity has
    // Id(77).
    const std::vector<WeaponSet> sets = {
        {"AttackWeapons", Id(1), Id(2), Id(2)},
        {std::string(70, 's'), Id(77), "", ""},
        {"C", "", "", ""},
        {"D", "", "", ""},
        {"E", Id(1), "", ""},
    };
    InventoryEntity* inventory =
        AddInventory("Inventory", 10, sets, {Id(1), Id(77), Id(2), Id(3)}, 750, Id(3), Id(4), Id(78));
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->GetNumWeaponSets(), 4) << "the first four sets";
    // Cut to 63 characters, which leaves room for the terminator in a 64-byte name.
    EXPECT_EQ(std::string(inventory->GetWeaponSet(1)->m_name), std::string(63, 's'));
    EXPECT_EQ(inventory->GetWeaponSet(1)->m_lightShot, nullptr) << "an id without an entity";
    EXPECT_EQ(inventory->GetWeaponSet(4), nullptr);
    EXPECT_EQ(inventory->GetWeaponSet(0)->m_explosiveShot, H(rocket));
    // Set names match without regard to case.
    EXPECT_EQ(inventory->GetCurrentWeapon("attackweapons", ProjectileShotType_LightShot), gun);
    EXPECT_EQ(inventory->GetCurrentWeapon("AttackWeapons", ProjectileShotType_HeavyShot), rocket);
    // Null even though the set's explosive slot is filled: GetCurrentWeapon does not hand that
    // slot out.
    EXPECT_EQ(inventory->GetCurrentWeapon("AttackWeapons", 2), nullptr);
    EXPECT_EQ(inventory->GetCurrentWeapon("Missing", 0), nullptr);
    // Ids 1, 77, 2 and 3 were listed, and the items after the gap close up. The shield with Id(4)
    // is fitted below without being listed, so fitting from a record does not add to the items.
    ASSERT_EQ(inventory->GetNumItems(), 3) << "the missing item is left out";
    EXPECT_EQ(inventory->GetItemHandle(0), H(gun));
    EXPECT_EQ(inventory->GetItemHandle(1), H(rocket));
    EXPECT_EQ(inventory->GetItemHandle(2), H(engine));
    EXPECT_EQ(inventory->GetItemHandle(3), nullptr);
    EXPECT_EQ(inventory->GetCurrentEngine(), engine);
    EXPECT_EQ(inventory->GetCurrentShield(), shield);
    EXPECT_EQ(inventory->GetCurrentDroid(), nullptr);
    EXPECT_EQ(inventory->GetCredits(), 750);
    // The record has one credits value, and it sets the maximum too.
    EXPECT_EQ(inventory->GetMaxCredits(), 750);

    EXPECT_STREQ(inventory->GetChannelDefinition()->GetChannel()->GetName(), "InventoryEntityChannel");
    EXPECT_NE(inventory->GetChannelDefinition()->GetChannel()->FindEvent(InventoryEntityChannel::AddCreditsEvent),
              nullptr);
}

TEST_F(InventoryEntityTest, ARecordOfMoreThanFortyTwoItemsKeepsTheFirstFortyTwo)
{
    std::vector<std::string> ids;
    // Item i gets id i + 1, so the item at index 41 is "Shield41" with Id(42). The inventory uses
    // 100 to stay clear of ids 1 to 45.
    for (int i = 0; i < 45; ++i) {
        ASSERT_NE(AddShield("Shield" + std::to_string(i), i + 1, 0.0f), nullptr);
        ids.push_back(Id(i + 1));
    }
    InventoryEntity* inventory = AddInventory("Inventory", 100, {}, ids, 0);
    ASSERT_EQ(inventory->GetNumItems(), 42);
    EXPECT_STREQ(inventory->GetItemHandle(41)->GetEntity()->GetName(), "Shield41");
}

TEST_F(InventoryEntityTest, ItemsSetsAndFittedSlots)
{
    WeaponInventoryItemEntity* a = AddWeapon("A", 1, "LightShot");
    WeaponInventoryItemEntity* b = AddWeapon("B", 2, "HeavyShot");
    FlightEngineInventoryItemEntity* engine = AddEngine("Engine", 3);
    InventoryEntity* inventory = AddEmptyInventory();
    ASSERT_NE(inventory, nullptr);

    // Add returns the item's index, whether it is new or already owned, and -1 when it cannot be
    // added.
    EXPECT_EQ(inventory->Add(H(a)), 0);
    EXPECT_EQ(inventory->Add(H(b)), 1);
    EXPECT_EQ(inventory->Add(H(a)), 0) << "already owned";
    EXPECT_EQ(inventory->Add(nullptr), -1);
    inventory->SetCurrentEngine(engine);
    EXPECT_EQ(inventory->GetNumItems(), 3) << "a fitted engine becomes owned";
    // The items go from a, b, engine to engine, b. Removal does not keep the order, so an index
    // held across a Remove may name another item.
    inventory->Remove(H(a));
    EXPECT_EQ(inventory->GetItemHandle(0), H(engine)) << "the last item moves into the place";
    // Ownership and fitting are separate: removing an item does not clear the slot that names it.
    inventory->Remove(H(engine));
    EXPECT_EQ(inventory->GetCurrentEngine(), engine) << "the slot still names a removed engine";
    inventory->SetCurrentEngine(nullptr);
    EXPECT_EQ(inventory->GetCurrentEngine(), nullptr);
    // Fitting the engine again adds it back, so b and the engine make the two items counted below.
    inventory->SetCurrentEngine(engine);
    inventory->SetCurrentEngine(nullptr);
    EXPECT_EQ(inventory->GetNumItems(), 2) << "clearing the slot keeps the engine owned";

    // A light-shot weapon goes into the heavy slot here: the slot follows the argument, not the
    // weapon's own shot type.
    inventory->SetCurrentWeapon("SET", ProjectileShotType_HeavyShot, a);
    EXPECT_EQ(inventory->GetCurrentWeapon("set", ProjectileShotType_HeavyShot), a);
    // A shot type out of range changes nothing, and in particular does not fall back to the light
    // slot.
    inventory->SetCurrentWeapon("Set", 5, a);
    EXPECT_EQ(inventory->GetCurrentWeapon("Set", ProjectileShotType_LightShot), nullptr);
    inventory->SetCurrentWeapon("Set", ProjectileShotType_HeavyShot, nullptr);
    EXPECT_EQ(inventory->GetCurrentWeapon("Set", ProjectileShotType_HeavyShot), nullptr);
    const int32_t owned = inventory->GetNumItems();
    WeaponInventoryItemEntity* c = AddWeapon("C", 4, "LightShot");
    inventory->SetCurrentWeapon("Nowhere", 0, c);
    EXPECT_EQ(inventory->GetNumItems(), owned) << "an unknown set adds nothing";
    // The handle version also makes the weapon owned, which the count below shows as one more than
    // before.
    inventory->SetWeaponSetSlot("Set", 0, H(c));
    EXPECT_EQ(inventory->GetCurrentWeapon("Set", 0), c);
    EXPECT_EQ(inventory->GetNumItems(), owned + 1);

    // A slot whose entity left the scene reads as empty.
    RemoveEntity(c);
    // The set still holds the handle, but RemoveEntity cleared the entity behind it. The pointer c
    // must not be used after this.
    EXPECT_EQ(inventory->GetCurrentWeapon("Set", 0), nullptr);

    // Gives the credits a value other than zero, so that the zeros below show they were reset.
    inventory->SetCredits(300);
    // Resets more than the name says: items and credits go as well, while the number of sets stays
    // at one.
    inventory->ClearWeaponSets();
    EXPECT_EQ(inventory->GetNumWeaponSets(), 1);
    EXPECT_EQ(inventory->GetNumItems(), 0);
    EXPECT_EQ(inventory->GetCredits(), 0);
    EXPECT_EQ(inventory->GetMaxCredits(), 0);
}

TEST_F(InventoryEntityTest, AFortyThirdDistinctItemIsRefused)
{
    InventoryEntity* inventory = AddEmptyInventory();
    // None of these ids has an entity. Add works on handles alone, so the limit can be tested
    // without building 42 items.
    for (int i = 0; i < 42; ++i)
        ASSERT_EQ(inventory->Add(EntityHandle::Get(MakeID(i + 1))), i);
    EXPECT_EQ(inventory->Add(EntityHandle::Get(MakeID(43))), -1);
    EXPECT_EQ(inventory->GetNumItems(), 42);
    // The search for an owned item comes before the check for space, so a full inventory still
    // reports the index.
    EXPECT_EQ(inventory->Add(EntityHandle::Get(MakeID(42))), 41) << "an owned one is still found";
}

TEST_F(InventoryEntityTest, CreditsAndBonuses)
{
    InventoryEntity* inventory = AddEmptyInventory();
    inventory->SetCredits(1000);
    // The maximum is a high-water mark. It rises with the credits to 1500 and stays there when
    // they fall.
    inventory->AddCredits(500);
    EXPECT_EQ(inventory->GetCredits(), 1500);
    EXPECT_EQ(inventory->GetMaxCredits(), 1500);
    inventory->SubtractCredits(2000);
    // 1500 - 2000 is kept as -500: subtracting does not stop at zero.
    EXPECT_EQ(inventory->GetCredits(), -500);
    EXPECT_EQ(inventory->GetMaxCredits(), 1500);
    inventory->SetCredits(100);
    EXPECT_EQ(inventory->GetMaxCredits(), 1500);

    EXPECT_EQ(inventory->GetCurrentShieldBonus(), 0.0f);
    EXPECT_EQ(inventory->GetCurrentSpecialAbility(), nullptr);
    ShieldInventoryItemEntity* shield = AddShield("Shield", 1, 0.25f);
    DroidInventoryItemEntity* droid = AddDroid("Droid", 2, [](DocumentWriter& doc, DocumentWriter::NodeId kind) {
        doc.AddSingle(kind, "ShieldBonus", 0.1f);
        doc.AddSingle(kind, "EnergyBonus", 0.2f);
        doc.AddSingle(kind, "LockOnTimePenalty", 0.5f);
        doc.AddString(kind, "SpecialAbility", "Cloak");
        AddFlightCharacteristics(doc, kind, "Attack", 0.1f, 0.2f, 0.5f);
    });
    FlightEngineInventoryItemEntity* engine = AddEngine("Engine", 3, "ATTACK", 0.25f);
    inventory->SetCurrentDroid(droid);
    EXPECT_FLOAT_EQ(inventory->GetCurrentShieldBonus(), 0.1f);
    inventory->SetCurrentShield(shield);
    // The shield's 0.25 and the droid's 0.1 are added. Either slot may be empty, in which case it
    // contributes nothing.
    EXPECT_FLOAT_EQ(inventory->GetCurrentShieldBonus(), 0.35f);
    EXPECT_FLOAT_EQ(inventory->GetCurrentEnergyBonus(), 0.2f);
    EXPECT_FLOAT_EQ(inventory->GetCurrentDroidLockOnPenalty(), 0.5f);
    EXPECT_STREQ(inventory->GetCurrentSpecialAbility(), "Cloak");

    // Stale values are planted to show which fields the call overwrites. The idle speed must be
    // reset, while the name belongs to the caller and is left alone.
    FlightCharacteristics bonus;
    std::strcpy(bonus.m_characteristicsName, "Kept");
    bonus.m_IdleSpeed = 9.0f;
    EXPECT_TRUE(inventory->GetCurrentFlightCharacteristicsBonus("attack", bonus));
    EXPECT_FLOAT_EQ(bonus.m_TopSpeed, 0.1f) << "only the droid is fitted";
    EXPECT_EQ(bonus.m_IdleSpeed, 0.0f);
    inventory->SetCurrentEngine(engine);
    EXPECT_TRUE(inventory->GetCurrentFlightCharacteristicsBonus("Attack", bonus));
    // 0.25 from the engine plus 0.1 from the droid. The entries "ATTACK" and "Attack" both match,
    // since case is ignored, and the other rates come from the droid alone.
    EXPECT_FLOAT_EQ(bonus.m_TopSpeed, 0.35f);
    EXPECT_FLOAT_EQ(bonus.m_AccelRate, 0.2f);
    EXPECT_FLOAT_EQ(bonus.m_TurnRate.x, 0.5f);
    EXPECT_STREQ(bonus.m_characteristicsName, "Kept");
    EXPECT_FALSE(inventory->GetCurrentFlightCharacteristicsBonus("Turret", bonus));
    // When no entry matches, the call returns false but still clears the record, so the earlier
    // 0.35 does not linger.
    EXPECT_EQ(bonus.m_TopSpeed, 0.0f);

    // The engine's own entry as the record: it ends as engine plus droid, not the droid alone.
    auto* own = const_cast<FlightCharacteristics*>(engine->GetFlightEngineItem()->FindFlightCharacteristics("attack"));
    ASSERT_NE(own, nullptr);
    // Output and source are the same object here, so the engine's 0.25 has to be read before the
    // output is cleared. The call also changes the engine's entry for the rest of the test.
    EXPECT_TRUE(inventory->GetCurrentFlightCharacteristicsBonus("Attack", *own));
    EXPECT_FLOAT_EQ(own->m_TopSpeed, 0.35f);
    EXPECT_FLOAT_EQ(own->m_TurnRate.x, 0.5f);
}

TEST_F(InventoryEntityTest, SaveWritesTheGoldenBlobAndLoadReadsItBack)
{
    WeaponInventoryItemEntity* gun = AddWeapon("Gun", 1, "LightShot");
    WeaponInventoryItemEntity* rocket = AddWeapon("Rocket", 2, "HeavyShot");
    FlightEngineInventoryItemEntity* engine = AddEngine("Engine", 3);
    ShieldInventoryItemEntity* shield = AddShield("Shield", 4, 0.0f);
    DroidInventoryItemEntity* droid = AddDroid("Droid", 5);
    InventoryEntity* inventory =
        AddInventory("Inventory", 10, {{"Attack", Id(1), Id(2), Id(1)}, {"Turret", "", Id(1), ""}},
                     {Id(1), Id(2), Id(3), Id(4), Id(5)}, 700, Id(3), Id(4), Id(5));
    ASSERT_NE(inventory, nullptr);
    // 700 + 300 lifts credits and maximum to 1000, then the subtraction leaves 900. The two words
    // at the end of the blob therefore differ, and swapping them would be noticed.
    inventory->AddCredits(300);
    inventory->SubtractCredits(100);

    // The layout is fixed in size: a set count, four sets of 112 bytes, an item count at 452, 42
    // item ids from 456, three fitted ids from 1128 and two credit words. That gives 4 + 448 + 4 +
    // 672 + 48 + 8 = 1184 bytes, however many sets and items are in use.
    std::vector<uint8_t> golden(1184, 0);
    PutWord(golden, 0, 2);
    PutName(golden, 4, "Attack");
    PutID(golden, 4 + 64, MakeID(1));
    PutID(golden, 4 + 80, MakeID(2));
    PutID(golden, 4 + 96, MakeID(1));
    // The second set starts at 4 + 112 = 116. Its light id at 116 + 64 stays zero, which stands
    // for an empty slot.
    PutName(golden, 116, "Turret");
    PutID(golden, 116 + 80, MakeID(1));
    PutWord(golden, 452, 5);
    for (int i = 0; i < 5; ++i)
        PutID(golden, 456 + 16 * static_cast<size_t>(i), MakeID(i + 1));
    PutID(golden, 1128, MakeID(3));
    PutID(golden, 1144, MakeID(4));
    PutID(golden, 1160, MakeID(5));
    // The maximum comes before the current credits.
    PutWord(golden, 1176, 1000);
    PutWord(golden, 1180, 900);

    // The filler makes bytes that Save skips visible. Name padding, unused sets and unused items
    // must all be written as zero to match the golden blob.
    std::vector<uint8_t> buffer(1200, 0xEE);
    uint8_t* cursor = buffer.data();
    // One byte short of the full size, so nothing may be written and the cursor must stay.
    EXPECT_EQ(inventory->Save(cursor, 1183), 0u);
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer[0], 0xEE) << "nothing written";
    ASSERT_EQ(inventory->Save(cursor, 1200), 1184u);
    EXPECT_EQ(cursor, buffer.data() + 1184);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 1184), golden);
    EXPECT_EQ(buffer[1184], 0xEE);

    // A fresh inventory loads the golden blob into the same state.
    InventoryEntity* other = AddInventory("Other", 11, {}, {}, 0);
    EXPECT_EQ(LoadBlob(other, golden, 1183), 0u);
    // The refused load left the inventory as it was built, without sets.
    EXPECT_EQ(other->GetNumWeaponSets(), 0);
    ASSERT_EQ(LoadBlob(other, golden, 1184), 1184u);
    EXPECT_EQ(other->GetNumWeaponSets(), 2);
    EXPECT_STREQ(other->GetWeaponSet(1)->m_name, "Turret");
    EXPECT_EQ(other->GetCurrentWeapon("Attack", 0), gun);
    EXPECT_EQ(other->GetCurrentWeapon("Attack", 1), rocket);
    EXPECT_EQ(other->GetWeaponSet(0)->m_explosiveShot, H(gun));
    EXPECT_EQ(other->GetCurrentWeapon("Turret", 1), gun);
    EXPECT_EQ(other->GetNumItems(), 5);
    EXPECT_EQ(other->GetItemHandle(4), H(droid));
    EXPECT_EQ(other->GetCurrentEngine(), engine);
    EXPECT_EQ(other->GetCurrentShield(), shield);
    EXPECT_EQ(other->GetCurrentDroid(), droid);
    EXPECT_EQ(other->GetCredits(), 900);
    EXPECT_EQ(other->GetMaxCredits(), 1000);
    // Saving again must give the same bytes, which also covers fields that the checks above do not
    // read.
    std::vector<uint8_t> again(1184, 0);
    uint8_t* at = again.data();
    ASSERT_EQ(other->Save(at, 1184), 1184u);
    EXPECT_EQ(again, golden);
}

TEST_F(InventoryEntityTest, LoadDropsWhatIsNotInTheSceneAndRefusesImpossibleCounts)
{
    WeaponInventoryItemEntity* gun = AddWeapon("Gun", 1, "LightShot");
    WeaponInventoryItemEntity* gone = AddWeapon("Gone", 2, "LightShot");
    InventoryEntity* inventory = AddInventory("Inventory", 10, {{"Attack", Id(2), Id(1), ""}}, {Id(1), Id(2)}, 50);
    std::vector<uint8_t> blob(1184, 0);
    uint8_t* cursor = blob.data();
    ASSERT_EQ(inventory->Save(cursor, 1184), 1184u);

    // The blob still names this entity in an item and in the light slot. Load drops the item and
    // closes the list up, but a set keeps its positions, so only that slot becomes empty.
    RemoveEntity(gone);
    ASSERT_EQ(LoadBlob(inventory, blob, 1184), 1184u);
    EXPECT_EQ(inventory->GetNumItems(), 1);
    EXPECT_EQ(inventory->GetItemHandle(0), H(gun));
    EXPECT_EQ(inventory->GetWeaponSet(0)->m_lightShot, nullptr) << "the slot that named it";
    EXPECT_EQ(inventory->GetCurrentWeapon("Attack", 1), gun);

    // No sets and no items: the credits stay those of the blob.
    std::vector<uint8_t> empty(1184, 0);
    PutWord(empty, 1176, 80);
    PutWord(empty, 1180, 60);
    ASSERT_EQ(LoadBlob(inventory, empty, 1184), 1184u);
    EXPECT_EQ(inventory->GetNumWeaponSets(), 0);
    EXPECT_EQ(inventory->GetNumItems(), 0);
    EXPECT_EQ(inventory->GetCredits(), 60);
    EXPECT_EQ(inventory->GetMaxCredits(), 80);

    // A name without a terminator reads as 63 characters.
    std::vector<uint8_t> named(1184, 0);
    PutWord(named, 0, 1);
    // Fills the whole 64-byte name field, so there is no zero byte to stop at.
    std::memset(named.data() + 4, 'x', 64);
    ASSERT_EQ(LoadBlob(inventory, named, 1184), 1184u);
    EXPECT_EQ(std::string(inventory->GetWeaponSet(0)->m_name), std::string(63, 'x'));

    // Damaged counts change nothing.
    ASSERT_EQ(LoadBlob(inventory, blob, 1184), 1184u);
    struct Case
    {
        uint32_t sets;
        uint32_t items;
    };
    // In each case one count is valid and the other is not. 5 and 43 are one past the limits,
    // while the two large values would be negative as signed numbers and could pass a check for
    // the upper limit alone.
    const Case cases[] = {{5, 1}, {1, 43}, {0xFFFFFFFFu, 1}, {1, 0x80000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        std::vector<uint8_t> bad = blob;
        PutWord(bad, 0, c.sets);
        PutWord(bad, 452, c.items);
        // Planted so that a load that stops halfway shows up: the credits must still be 50
        // afterwards.
        PutWord(bad, 1180, 12345);
        EXPECT_EQ(LoadBlob(inventory, bad, 1184), 0u);
        EXPECT_EQ(inventory->GetNumWeaponSets(), 1);
        EXPECT_EQ(inventory->GetNumItems(), 1);
        EXPECT_EQ(inventory->GetCredits(), 50);
    }
}

} // namespace
