/*
 * Drives the registry through register, find, create, construct and shutdown with two local
 * descriptors, one that overrides the creation hooks and one plain base. The registry hands back
 * the very descriptor it was given and forwards Create and Construct to it, so unknown names and
 * base descriptors yield null or leave the record alone.
 */
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <gtest/gtest.h>

#include <new>

namespace {
// Stands for an entity class: counts its creations and builds its record in place.
class CountingFactory : public EntityTypeFactory {
public:
    using EntityTypeFactory::EntityTypeFactory;

    // The result is the factory's own address, good only for a null check; it must not be
    // dereferenced as an Entity.
    Entity* CreateEntity() const override
    {
        ++created;
        return reinterpret_cast<Entity*>(const_cast<CountingFactory*>(this));
    }
    void ConstructEntityDataInPlace(void* buffer) const override { new (buffer) EntityData{EntityID(7, 7, 7, 7)}; }

    mutable int created = 0;
};
} // namespace

TEST(EntityTypeRegistryTest, FindsRegisteredTypesByExactName)
{
    CountingFactory trigger("JX.Data.Level.TriggerEntityData");
    EntityTypeFactory manager("SoundManager");
    EntityTypeRegistry::Register(&trigger);
    EntityTypeRegistry::Register(&manager);

    EntityTypeFactory* found = nullptr;
    EXPECT_TRUE(EntityTypeRegistry::Find("JX.Data.Level.TriggerEntityData", found));
    EXPECT_EQ(found, &trigger);
    // Cleared so that the null check below shows none of the failed lookups wrote a descriptor.
    found = nullptr;
    EXPECT_FALSE(EntityTypeRegistry::Find("jx.data.level.triggerentitydata", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.GroundCharacterEntityData", found));
    EXPECT_FALSE(EntityTypeRegistry::Find(nullptr, found));
    EXPECT_EQ(found, nullptr);

    EXPECT_NE(EntityTypeRegistry::Create("JX.Data.Level.TriggerEntityData"), nullptr);
    EXPECT_EQ(trigger.created, 1);
    EXPECT_EQ(EntityTypeRegistry::Create("SoundManager"), nullptr) << "the base creates nothing";
    EXPECT_EQ(EntityTypeRegistry::Create("Unknown"), nullptr);

    EntityData record{EntityID(1, 1, 1, 1)};
    EntityTypeRegistry::Construct("JX.Data.Level.TriggerEntityData", &record);
    EXPECT_EQ(record.m_id, EntityID(7, 7, 7, 7));
    // Put back to ones so that a stray Construct, which would write sevens, shows up.
    record.m_id = EntityID(1, 1, 1, 1);
    EntityTypeRegistry::Construct("Unknown", &record);
    EntityTypeRegistry::Construct("SoundManager", &record);
    EXPECT_EQ(record.m_id, EntityID(1, 1, 1, 1));

    EntityTypeRegistry::Shutdown();
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.TriggerEntityData", found));
    EXPECT_EQ(EntityTypeRegistry::Create("JX.Data.Level.TriggerEntityData"), nullptr);
}
