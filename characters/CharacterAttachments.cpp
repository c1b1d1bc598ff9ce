/*
 * Manages the character's fixed array of attachment handles: filling a slot enables the entity in
 * it, and destroying a slot takes the entity out of the scene. A slot is free exactly when its
 * handle is null, and out-of-range indices are ignored or refused.
 */
#include "characters/CharacterEntity.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"

namespace {

bool InRange(int32_t index)
{
    return index >= 0 && index < CharacterEntity::AttachmentCount;
}

void EnableEntity(EntityHandle* handle, bool on)
{
    if (Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr)
        entity->Enable(on);
}

} // namespace

EntityHandle* CharacterEntity::CreateAttachment(int32_t index, const char* templateName, const char* entityName)
{
    if (!InRange(index))
        return nullptr;
    // An occupied slot returns its present handle and both names are ignored; destroy the
    // attachment first to replace it.
    if (m_attachments[index] != nullptr)
        return m_attachments[index];
    m_attachments[index] = SceneManager::Instance().CreateEntityFromTemplate(templateName, entityName, nullptr);
    EnableEntity(m_attachments[index], true);
    return m_attachments[index];
}

bool CharacterEntity::AddAttachment(int32_t index, EntityHandle* attachment)
{
    // An occupied slot is refused rather than replaced, so the earlier attachment is not lost.
    if (!InRange(index) || m_attachments[index] != nullptr)
        return false;
    m_attachments[index] = attachment;
    EnableEntity(attachment, true);
    return true;
}

void CharacterEntity::EnableAttachment(int32_t index, bool on)
{
    if (InRange(index))
        EnableEntity(m_attachments[index], on);
}

EntityHandle* CharacterEntity::GetAttachment(int32_t index) const
{
    return InRange(index) ? m_attachments[index] : nullptr;
}

void CharacterEntity::DestroyAttachment(int32_t index)
{
    if (!InRange(index) || m_attachments[index] == nullptr)
        return;
    EntityHandle* handle = m_attachments[index];
    // The slot is emptied before teardown, so code that runs during it no longer finds the dying
    // attachment here.
    m_attachments[index] = nullptr;
    SceneManager& scene = SceneManager::Instance();
    if (scene.DestroyEntityFromTemplate(handle))
        return;
    Entity* entity = handle->GetEntity();
    if (entity == nullptr)
        return;
    // The entity pointer was fetched above because the handle is cleared before the entity is
    // deleted.
    scene.RemoveEntity(handle);
    EntityHandle::ClearHandle(handle->GetID());
    entity->Uninitialize();
    delete entity;
}

void CharacterEntity::DestroyAllAttachments()
{
    for (int32_t i = 0; i < AttachmentCount; ++i)
        DestroyAttachment(i);
}
