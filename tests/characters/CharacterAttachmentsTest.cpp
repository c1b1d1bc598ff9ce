/*
 * Tests the attachment slots of a character, which hold handles of entities that are enabled,
 * disabled and destroyed with it. A slot is filled either from the scene's template "Gun" by
 * CreateAttachment or with an existing entity by AddAttachment. The tests follow both kinds
 * through the same slots and compare the handles with the scene's entity counts. A handle can
 * still be read after its entity has ended; it then gives a null entity.
 */
#include "CharacterTestSupport.h"

#include "anim/ModelEntityData.h"
#include "engine/scene/SceneTemplate.h"

#include <string>

namespace {

const char* const CarrierId = "00000022-0000-0000-0000-000000000f01";
const char* const LooseId = "00000022-0000-0000-0000-000000000f02";

// A character and the scene's template "Gun" of a plain model.
class CharacterAttachmentsTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        SceneTemplate* gun = SceneManager::Instance().CreateTemplate("Gun", ModelEntityData::TypeName);
        ASSERT_NE(gun, nullptr);
        // The data is constructed in the template's own storage, and m_hasData is set once it is
        // there.
        ModelEntity::TypeDescriptor()->ConstructEntityDataInPlace(gun->m_data);
        gun->m_hasData = true;
        m_carrier = AddCharacter("Carrier", CarrierId, Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
        ASSERT_NE(m_carrier, nullptr);
    }

    void TearDown() override
    {
        // Some tests leave guns in their slots, so the template entities are destroyed before the
        // base takes the scene down.
        SceneManager::Instance().DestroyAllTemplateEntities();
        CharacterTest::TearDown();
    }

    // A model entity in the scene that the test does not own.
    EntityHandle* AddLoose()
    {
        // The entity is registered and in the scene before PostInitialize. It is left disabled, so
        // that a test can see AddAttachment enable it. The id is fixed, so a test makes one such
        // entity at most.
        auto* entity = new ModelEntity();
        ModelEntityData data;
        data.m_id = MakeEntityID(LooseId);
        entity->Initialize(data);
        EntityHandle* handle = EntityHandle::Register(entity, data.m_id);
        SceneManager::Instance().AddEntity(handle);
        entity->PostInitialize(&data);
        entity->Enable(false);
        return handle;
    }

    // Needs a living entity: after a destroy, GetEntity gives null and must be compared directly.
    static bool Enabled(EntityHandle* handle) { return handle->GetEntity()->IsEnabled(); }

    CharacterEntity* m_carrier = nullptr;
};

TEST_F(CharacterAttachmentsTest, ATemplateMakesOneEnabledEntityPerSlot)
{
    SceneManager& scene = SceneManager::Instance();
    EntityHandle* gun = m_carrier->CreateAttachment(2, "Gun", "LeftGun");
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->GetEntity()->GetName(), "LeftGun");
    EXPECT_TRUE(Enabled(gun));
    // A taken slot wins over the request: the name "Again" is not used and the count stays at 1.
    EXPECT_EQ(m_carrier->CreateAttachment(2, "Gun", "Again"), gun) << "the slot's entity, no second one";
    EXPECT_EQ(scene.GetTemplateEntityCount(), 1);
    EXPECT_EQ(m_carrier->GetAttachment(2), gun);

    struct Case
    {
        const char* what;
        int32_t index;
        const char* templateName;
    };
    // Valid slots run from 0 to 7. A refused call makes no entity, so the count below is still 1.
    const Case refused[] = {
        {"an unknown template", 3, "Cannon"},
        {"past the slots", 8, "Gun"},
        {"below the slots", -1, "Gun"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(m_carrier->CreateAttachment(c.index, c.templateName, "X"), nullptr) << c.what;
        EXPECT_EQ(m_carrier->GetAttachment(c.index), nullptr) << c.what;
    }
    EXPECT_EQ(scene.GetTemplateEntityCount(), 1);

    m_carrier->EnableAttachment(2, false);
    EXPECT_FALSE(Enabled(gun));
    m_carrier->EnableAttachment(2, true);
    EXPECT_TRUE(Enabled(gun));
    // Slot 9 does not exist and slot 5 is empty; both calls are ignored.
    m_carrier->EnableAttachment(9, false);
    m_carrier->EnableAttachment(5, false);
}

TEST_F(CharacterAttachmentsTest, AddingKeepsATakenSlot)
{
    EntityHandle* loose = AddLoose();
    EntityHandle* gun = m_carrier->CreateAttachment(0, "Gun", "Gun");
    EXPECT_FALSE(m_carrier->AddAttachment(0, loose));
    EXPECT_EQ(m_carrier->GetAttachment(0), gun);
    EXPECT_FALSE(Enabled(loose)) << "a refused entity is left as it was";
    EXPECT_FALSE(m_carrier->AddAttachment(8, loose));
    EXPECT_FALSE(m_carrier->AddAttachment(-2, loose));
    // 7 is the last slot, so this is the first call here that can take the entity, and it enables
    // it.
    EXPECT_TRUE(m_carrier->AddAttachment(7, loose));
    EXPECT_TRUE(Enabled(loose));
    EXPECT_EQ(m_carrier->GetAttachment(7), loose);
    m_carrier->DestroyAttachment(7);
}

TEST_F(CharacterAttachmentsTest, DestroyingFreesTheSlotAndEndsItsEntity)
{
    SceneManager& scene = SceneManager::Instance();
    EntityHandle* gun = m_carrier->CreateAttachment(1, "Gun", "Gun");
    EntityHandle* loose = AddLoose();
    ASSERT_TRUE(m_carrier->AddAttachment(4, loose));
    // Counted with both attachments in place. Template entities count here too, so destroying the
    // two gives before - 2.
    const int32_t before = scene.GetEntityCount();

    m_carrier->DestroyAttachment(1);
    EXPECT_EQ(gun->GetEntity(), nullptr);
    EXPECT_EQ(scene.GetTemplateEntityCount(), 0) << "the scene ended its template entity";
    m_carrier->DestroyAttachment(4);
    EXPECT_EQ(loose->GetEntity(), nullptr);
    EXPECT_EQ(scene.GetEntity(loose->GetID()), nullptr);
    EXPECT_EQ(scene.GetEntityCount(), before - 2);
    EXPECT_EQ(m_carrier->GetAttachment(1), nullptr);
    EXPECT_EQ(m_carrier->GetAttachment(4), nullptr);
    // An already emptied slot and one out of range are ignored.
    m_carrier->DestroyAttachment(1);
    m_carrier->DestroyAttachment(12);

    // A slot whose entity went keeps its handle until destroyed; destroying it frees the slot.
    EntityHandle* second = m_carrier->CreateAttachment(3, "Gun", "Gun");
    // The scene ends the entity behind the character's back, so the slot still counts as taken.
    // DestroyAttachment must clear it before CreateAttachment can make a new gun there.
    ASSERT_TRUE(scene.DestroyEntityFromTemplate(second));
    EXPECT_EQ(m_carrier->GetAttachment(3), second);
    m_carrier->DestroyAttachment(3);
    EXPECT_EQ(m_carrier->GetAttachment(3), nullptr);
    EXPECT_NE(m_carrier->CreateAttachment(3, "Gun", "Gun"), nullptr);
}

// Both kinds of attachment follow the character, whether made from the template or added. The
// loose entity is enabled by being added, so the switch to disabled is a real change.
TEST_F(CharacterAttachmentsTest, TheAttachmentsFollowTheCharactersEnabling)
{
    EntityHandle* gun = m_carrier->CreateAttachment(0, "Gun", "Gun");
    EntityHandle* loose = AddLoose();
    ASSERT_TRUE(m_carrier->AddAttachment(6, loose));
    m_carrier->Enable(false);
    EXPECT_FALSE(Enabled(gun));
    EXPECT_FALSE(Enabled(loose));
    m_carrier->Enable(true);
    EXPECT_TRUE(Enabled(gun));
    EXPECT_TRUE(Enabled(loose));
}

// Covers the first and last slots and one between. Removing the character ends the added entity as
// well as the two guns.
TEST_F(CharacterAttachmentsTest, UninitializeDestroysEveryAttachment)
{
    m_carrier->CreateAttachment(0, "Gun", "Gun");
    m_carrier->CreateAttachment(7, "Gun", "Gun");
    EntityHandle* loose = AddLoose();
    ASSERT_TRUE(m_carrier->AddAttachment(5, loose));
    RemoveEntity(m_carrier);
    EXPECT_EQ(SceneManager::Instance().GetTemplateEntityCount(), 0);
    EXPECT_EQ(loose->GetEntity(), nullptr);
}

} // namespace
