#pragma once

#include <cstdint>
#include <new>

class Entity;
struct EntityData;

// The type descriptor of an entity class: its identity (compared by address) and its factory.
// The base creates nothing; each creatable class overrides the three operations.
//
// Descriptors built with a class name join the process's catalogue, which the set-up steps
// walk to fill the type map: the engine's step enters the Engine-stage descriptors, the
// game's step the Game-stage ones; IdentityOnly descriptors never enter it.
class EntityTypeFactory {
public:
    enum class Stage : uint8_t { IdentityOnly, Engine, Game };
    // Creates the class's channel definition and subscribes its class-level handlers.
    using ChannelSetup = void (*)();

    // A descriptor outside the catalogue.
    explicit EntityTypeFactory(const char* typeName) : m_typeName(typeName) { }
    // A catalogued descriptor of the named class.
    EntityTypeFactory(const char* typeName, const char* className, Stage stage, ChannelSetup channelSetup = nullptr);
    virtual ~EntityTypeFactory();
    EntityTypeFactory(const EntityTypeFactory&) = delete;
    EntityTypeFactory& operator=(const EntityTypeFactory&) = delete;

    // A new entity of the class from the current heap, or null.
    virtual Entity* CreateEntity() const { return nullptr; }
    // A new empty data record of the class, or null.
    virtual EntityData* CreateEntityData() const { return nullptr; }
    // Constructs an empty data record of the class at buffer.
    virtual void ConstructEntityDataInPlace(void* buffer) const { (void)buffer; }

    const char* GetTypeName() const { return m_typeName; }
    // The class name; null outside the catalogue.
    const char* GetClassName() const { return m_className; }
    Stage GetStage() const { return m_stage; }
    void SetUpClassChannel() const;

    // Enters every catalogued descriptor of the stage into the type map, in alphabetical
    // order of class names, each followed by its channel set-up; returns how many.
    static int32_t RegisterStage(Stage stage);
    // Catalogued descriptors, in no particular order.
    static int32_t GetCatalogueCount();
    static const EntityTypeFactory* GetCatalogued(int32_t index);
    // The first catalogued descriptor with the type name, or null.
    static const EntityTypeFactory* FindCatalogued(const char* typeName);

private:
    const char* m_typeName;
    const char* m_className = nullptr;
    Stage m_stage = Stage::IdentityOnly;
    ChannelSetup m_channelSetup = nullptr;
    EntityTypeFactory* m_nextCatalogued = nullptr;
    bool m_catalogued = false;
};

// The descriptor of a class whose entity and data record are made by their default
// constructors. Allocation failure gives null.
template <typename EntityClass, typename DataClass> class EntityTypeFactoryOf : public EntityTypeFactory {
public:
    using EntityTypeFactory::EntityTypeFactory;

    Entity* CreateEntity() const override { return new (std::nothrow) EntityClass(); }
    EntityData* CreateEntityData() const override { return new (std::nothrow) DataClass(); }
    void ConstructEntityDataInPlace(void* buffer) const override
    {
        if (buffer != nullptr)
            new (buffer) DataClass();
    }
};
