#pragma once

#include "ui/UISprite.h"
#include "ui/UITextItem.h"

class EntityHandle;

// The HUD's stats block of a human player's character: its side and the layout slots of one
// block (six text items and three sprites). What it shows is left to the scripts.
class UICharacterStats : public UIComponent {
public:
    static constexpr int32_t SideOwnTeam = 1;
    static constexpr int32_t SideOtherTeam = 2;

    explicit UICharacterStats(int32_t id = -1) : UIComponent(id) { }
    // Forgets the character.
    void Clear() override { m_character = 0; }
    void Shutdown() override;
    void Update(float dt) override { (void)dt; }
    void Draw() override { }
    // Records the character.
    virtual void Track(EntityHandle* handle);
    // The tracked character while its handle exists, else null.
    virtual EntityHandle* GetCharacter() const;

    int32_t GetSide() const { return m_side; }
    void SetSide(int32_t side) { m_side = side; }

private:
    int32_t m_side = 0;
    // The handle's token: it resolves to null once the handle is gone.
    uint32_t m_character = 0;
    UITextItem m_text0;
    UISprite m_sprite0;
    UITextItem m_text1;
    UISprite m_sprite1;
    UITextItem m_text2;
    UITextItem m_text3;
    UISprite m_sprite2;
    UITextItem m_text4;
    UITextItem m_text5;
};
