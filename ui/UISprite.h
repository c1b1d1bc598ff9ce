#pragma once

#include "ui/UIComponent.h"

using AssetHandle = void*;

// A textured rectangle tinted by a colour, drawn at the item's world translation.
class UISprite : public UIComponent {
public:
    // The image part: its placement frame, texture asset (type 16), tint and drawn size.
    struct Image
    {
        UIFrame m_frame;
        AssetHandle m_texture = nullptr;
        ColorRGBA m_tint;
        float m_width = 1.0f;
        float m_height = 1.0f;
    };

    explicit UISprite(int32_t id = -1);

    void Clear() override;
    void Draw() override;

    // Places the item and its image at the position, keeps texture, tint and size, and shows
    // the item.
    void Setup(const Vector& position, AssetHandle texture, const ColorRGBA& tint, float width, float height);
    // The same with the texture found by name; a name with no texture asset draws nothing.
    void SetupUISprite(float x, float y, float z, const char* texture, int32_t r, int32_t g, int32_t b, int32_t a,
                       float width, float height);
    void SetTexture(AssetHandle texture) { m_image.m_texture = texture; }
    void SetTexture(const char* name);
    AssetHandle GetTexture() const { return m_image.m_texture; }
    void SetSpriteSize(float width, float height)
    {
        m_image.m_width = width;
        m_image.m_height = height;
    }
    float GetSpriteWidth() const { return m_image.m_width; }
    float GetSpriteHeight() const { return m_image.m_height; }
    void SetColor(const ColorRGBA& tint) { m_image.m_tint = tint; }
    const ColorRGBA& GetColor() const { return m_image.m_tint; }

    // The texture asset of a name; null when there is none.
    static AssetHandle FindTexture(const char* name);

protected:
    // Draws a texture over the item's rectangle in the tint, then sets white; nothing for a
    // texture without a loaded asset.
    void DrawTexture(AssetHandle texture, const ColorRGBA& tint);

    Image m_image;
};

// A sprite cut out by a mask: the mask's texels write the stencil reference, the sprite draws
// only where the stencil holds it.
class UIMaskableSprite : public UISprite {
public:
    // Direct3D render states and values of the stencil sequence.
    enum : uint32_t {
        StateColorWriteEnable = 168,
        StateAlphaBlendEnable = 27,
        StateStencilEnable = 52,
        StateStencilRef = 57,
        StateStencilFunc = 56,
        StateStencilPass = 55,
        CompareAlways = 8,
        CompareEqual = 3,
        StencilReplace = 3,
        StencilKeep = 1,
    };

    explicit UIMaskableSprite(int32_t id = -1) : UISprite(id) { }

    void Clear() override;
    void Draw() override;

    void SetMask(AssetHandle mask) { m_mask = mask; }
    void SetMaskTexture(const char* name) { m_mask = FindTexture(name); }
    AssetHandle GetMask() const { return m_mask; }
    // 1..16, given by the pool slot.
    void SetMaskReference(int32_t reference) { m_maskReference = reference; }
    int32_t GetMaskReference() const { return m_maskReference; }

private:
    AssetHandle m_mask = nullptr;
    int32_t m_maskReference = 0;
};
