// Loads arbitrary bytes as a "Scene" asset's payload (the document's size, two run-time words,
// then the document) and reads every "Element" of its "Entities" list into a record of its
// type, as the scene loader does, over the game's entity types: every read ends inside the
// document and leaves a record that can be destroyed.
#include "anim/AnimEntityTypes.h"
#include "audio/AudioEntityTypes.h"
#include "characters/CharacterEntityTypes.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "engine/app/EngineEntityTypes.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/scene/SceneAsset.h"
#include "gameplay/GameplayEntityTypes.h"
#include "physics/PhysicsEntityTypes.h"
#include "render/RenderEntityTypes.h"
#include "script/ScriptEntityTypes.h"
#include "script/StateMachine.h"
#include "script/VScriptEntity.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CatalogueTypes()
{
    static const bool done = [] {
        EngineEntityTypes::Catalogue();
        PhysicsEntityTypes::Catalogue();
        AnimEntityTypes::Catalogue();
        CharacterEntityTypes::Catalogue();
        GameplayEntityTypes::Catalogue();
        RenderEntityTypes::Catalogue();
        AudioEntityTypes::Catalogue();
        StateMachine::TypeDescriptor();
        VScriptEntity::TypeDescriptor();
        ScriptEntityTypes::Catalogue();
        return true;
    }();
    static_cast<void>(done);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CatalogueTypes();
    if (size < SceneAsset::HeaderSize)
        return 0;
    uint32_t stored = 0;
    std::memcpy(&stored, data, sizeof(stored));
    if (stored == 0 || stored > size - SceneAsset::HeaderSize)
        return 0;
    // The document in a block of its own, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data + SceneAsset::HeaderSize, data + SceneAsset::HeaderSize + stored);
    MemoryReadStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    IntermediateDocument document;
    if (!document.Load(&stream) || document.SelectRoot() == nullptr)
        return 0;
    FieldReader fields(document);
    const DocumentNode* list = fields.FindObject("Entities", FieldReader::EnumerableType);
    if (list == nullptr)
        return 0;
    document.SetCurrentNode(list);
    const int32_t count = fields.CountObjectsByName("Element");
    for (int32_t i = 0; i < count; ++i) {
        document.SetCurrentNode(list);
        const DocumentNode* element = fields.FindObjectByName("Element", i);
        if (element == nullptr)
            continue;
        const char* typeName = document.GetAttributeString(document.FindAttribute(element, "type"));
        const EntityTypeFactory* factory = typeName != nullptr ? EntityTypeFactory::FindCatalogued(typeName) : nullptr;
        if (factory == nullptr)
            continue;
        std::unique_ptr<EntityData> record(factory->CreateEntityData());
        if (record == nullptr)
            continue;
        document.SetCurrentNode(element);
        record->Read(document);
    }
    return 0;
}
