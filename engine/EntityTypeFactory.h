#pragma once

class Entity;
struct EntityData;

// The type descriptor of an entity class: its identity and its factory. The base creates
// nothing; each creatable class overrides the three operations.
class EntityTypeFactory {
public:
    explicit EntityTypeFactory(const char* typeName) : m_typeName(typeName) {}
    virtual ~EntityTypeFactory() = default;
    EntityTypeFactory(const EntityTypeFactory&) = delete;
    EntityTypeFactory& operator=(const EntityTypeFactory&) = delete;

    // A new entity of the class from the current heap, or null.
    virtual Entity* CreateEntity() const { return nullptr; }
    // A new empty data record of the class, or null.
    virtual EntityData* CreateEntityData() const { return nullptr; }
    // Constructs an empty data record of the class at buffer.
    virtual void ConstructEntityDataInPlace(void* buffer) const { (void)buffer; }

    const char* GetTypeName() const { return m_typeName; }

private:
    const char* m_typeName;
};
