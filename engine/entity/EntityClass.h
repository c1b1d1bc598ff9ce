#pragma once

#include "engine/entity/EntityTypeFactory.h"

#include <new>

// What every entity class says about its type, written once per class. In the class body,
// under public:
//
//     VR_ENTITY_TYPE_MEMBERS();      // GetType, IsA, ConstructDataInPlace, TypeDescriptor
//
// and in its source file:
//
//     VR_ENTITY_CLASS(AnimatedModelEntity, AnimatedModelEntityData, AnimatedModelEntityData::TypeName, Engine,
//                     &SetUpChannel, ModelEntity)
//
// which defines the descriptor (the catalogue row: type name, the class's name, stage and
// channel set-up, creating the class and its data record), GetType, IsA (its own descriptor
// and those of the classes listed after the set-up) and ConstructDataInPlace (an empty data
// record). A class that keeps some of its base's answers uses the parts on their own
// (VR_ENTITY_DESCRIPTOR, VR_ENTITY_IS_A, VR_ENTITY_DATA_RECORD); VR_ENTITY_IDENTITY_MEMBERS
// declares no ConstructDataInPlace, and a data class of void makes a descriptor that creates
// nothing.

#define VR_ENTITY_IDENTITY_MEMBERS()                                                                                   \
    const EntityTypeFactory* GetType() const override;                                                                 \
    bool IsA(const EntityTypeFactory* type) const override;                                                            \
    static const EntityTypeFactory* TypeDescriptor()

#define VR_ENTITY_TYPE_MEMBERS()                                                                                       \
    void ConstructDataInPlace(void* address) override;                                                                 \
    VR_ENTITY_IDENTITY_MEMBERS()

// Class::TypeDescriptor: the class's descriptor, built on first use.
#define VR_ENTITY_DESCRIPTOR(Class, DataClass, typeName, stage, channelSetup)                                          \
    const EntityTypeFactory* Class::TypeDescriptor()                                                                   \
    {                                                                                                                  \
        static EntityTypeFactoryFor<Class, DataClass> s_type(typeName, #Class, EntityTypeFactory::Stage::stage,        \
                                                             channelSetup);                                            \
        return &s_type;                                                                                                \
    }

// Class::GetType and Class::IsA: true for the class's descriptor and the listed classes'.
#define VR_ENTITY_IS_A(Class, ...)                                                                                     \
    const EntityTypeFactory* Class::GetType() const                                                                    \
    {                                                                                                                  \
        return TypeDescriptor();                                                                                       \
    }                                                                                                                  \
    bool Class::IsA(const EntityTypeFactory* type) const                                                               \
    {                                                                                                                  \
        return IsEntityTypeOf<Class __VA_OPT__(, ) __VA_ARGS__>(type);                                                 \
    }

// Class::ConstructDataInPlace: an empty data record at the address (nothing for null).
#define VR_ENTITY_DATA_RECORD(Class, DataClass)                                                                        \
    void Class::ConstructDataInPlace(void* address)                                                                    \
    {                                                                                                                  \
        if (address != nullptr)                                                                                        \
            new (address) DataClass();                                                                                 \
    }

#define VR_ENTITY_CLASS(Class, DataClass, typeName, stage, channelSetup, ...)                                          \
    VR_ENTITY_DESCRIPTOR(Class, DataClass, typeName, stage, channelSetup)                                              \
    VR_ENTITY_IS_A(Class __VA_OPT__(, ) __VA_ARGS__)                                                                   \
    VR_ENTITY_DATA_RECORD(Class, DataClass)

// The descriptor class of an entity class: it creates the class and the data record, or
// nothing for a data class of void.
template <typename EntityClass, typename DataClass> struct EntityTypeFactorySelect
{
    using Type = EntityTypeFactoryOf<EntityClass, DataClass>;
};
template <typename EntityClass> struct EntityTypeFactorySelect<EntityClass, void>
{
    using Type = EntityTypeFactory;
};
template <typename EntityClass, typename DataClass>
using EntityTypeFactoryFor = typename EntityTypeFactorySelect<EntityClass, DataClass>::Type;

// Whether the type is the descriptor of one of the classes.
template <typename... Classes> bool IsEntityTypeOf(const EntityTypeFactory* type)
{
    return ((type == Classes::TypeDescriptor()) || ...);
}
