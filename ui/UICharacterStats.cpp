/*
 * Shuts down the block's nine items before its own frame, and remembers the tracked character by
 * token instead of by pointer.
 */
#include "ui/UICharacterStats.h"

#include "engine/entity/EntityHandle.h"
#include "ui/UIMainCamera.h"

#include <initializer_list>

void UICharacterStats::Shutdown()
{
    for (UIComponent* item : std::initializer_list<UIComponent*>{&m_text0, &m_sprite0, &m_text1, &m_sprite1, &m_text2,
                                                                 &m_text3, &m_sprite2, &m_text4, &m_text5})
        item->Shutdown();
    UIComponent::Shutdown();
}

void UICharacterStats::Track(EntityHandle* handle)
{
    m_character = TokenOfHandle(handle);
}

EntityHandle* UICharacterStats::GetCharacter() const
{
    // Token 0 means no character, as Clear leaves it, and is not looked up.
    return m_character != 0 ? EntityHandle::FromToken(m_character) : nullptr;
}
