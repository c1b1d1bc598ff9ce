/*
 * Links a component to its embedded frame: setup makes it the owner, shutdown empties the frame.
 */
#include "ui/UIComponent.h"

UIComponent::~UIComponent() = default;

void UIComponent::Shutdown()
{
    m_frame.DetachAllChildren();
    m_frame.FreeChildren();
}

void UIComponent::SetupUIComponent(int32_t id, bool active)
{
    m_id = id;
    m_frame.SetOwner(this);
    SetActive(active);
}
