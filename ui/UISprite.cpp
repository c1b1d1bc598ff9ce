/*
 * Draws tinted textured rectangles for the UI, optionally cut out by a stencil mask. Setup stores
 * position, texture, tint and size and shows the item; each draw then looks up the loaded texture
 * behind the handle and takes its position from m_frame. The maskable sprite calls the same
 * DrawTexture twice, first for the mask and then for the image, with the stencil states changed in
 * between, so that order matters.
 */
#include "ui/UISprite.h"

#include "core/MathUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "render/RenderCommands.h"
#include "render/TextureAsset.h"

UISprite::UISprite(int32_t id) : UIComponent(id)
{ }

AssetHandle UISprite::FindTexture(const char* name)
{
    return name ? AssetDatabase::Instance().FindAsset(name, AssetTypeTable::TypeTexture) : nullptr;
}

void UISprite::Setup(const Vector& position, AssetHandle texture, const ColorRGBA& tint, float width, float height)
{
    m_frame.SetLocalTranslation(position);
    m_image.m_frame.SetLocalTranslation(position);
    m_image.m_texture = texture;
    m_image.m_tint = tint;
    m_image.m_width = width;
    m_image.m_height = height;
    SetContent(&m_image);
    SetVisible(true);
}

void UISprite::SetupUISprite(float x, float y, float z, const char* texture, int32_t r, int32_t g, int32_t b, int32_t a,
                             float width, float height)
{
    // Each cast keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
    const ColorRGBA tint{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                         static_cast<uint8_t>(a)};
    Setup(Vector(x, y, z, 1.0f), FindTexture(texture), tint, width, height);
}

void UISprite::SetTexture(const char* name)
{
    m_image.m_texture = FindTexture(name);
}

// Draw shows nothing after this, even on a visible item, because the texture is null.
void UISprite::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    m_image.m_frame.Reset();
    m_image.m_texture = nullptr;
    m_image.m_tint = ColorRGBA{};
    m_image.m_width = 1.0f;
    m_image.m_height = 1.0f;
}

void UISprite::DrawTexture(AssetHandle texture, const ColorRGBA& tint)
{
    const TextureAsset* asset = TextureAsset::Find(texture);
    if (asset == nullptr || asset->GetTexture() == nullptr)
        return;
    const Vector at = m_frame.GetWorldTranslation();
    RenderCommands::SetColor(tint.r, tint.g, tint.b, tint.a);
    RenderCommands::DrawTexturedRect(asset->GetTexture(), TruncateToInt32(at.x), TruncateToInt32(at.y),
                                     TruncateToInt32(m_image.m_width), TruncateToInt32(m_image.m_height));
    RenderCommands::SetColor(255, 255, 255, 255);
}

void UISprite::Draw()
{
    if (IsVisible() && m_image.m_texture != nullptr)
        DrawTexture(m_image.m_texture, m_image.m_tint);
}

// The mask reference survives, since it belongs to the pool slot and not to the contents.
void UIMaskableSprite::Clear()
{
    UISprite::Clear();
    m_mask = nullptr;
}

void UIMaskableSprite::Draw()
{
    if (!IsVisible())
        return;
    if (m_mask != nullptr) {
        // Colour writes are off, so the mask itself stays unseen; the compare always passes and a
        // pass stores m_maskReference in the stencil.
        RenderCommands::SetRenderState(StateColorWriteEnable, 0);
        RenderCommands::SetRenderState(StateAlphaBlendEnable, 0);
        RenderCommands::SetRenderState(StateStencilEnable, 1);
        RenderCommands::SetRenderState(StateStencilRef, static_cast<uint32_t>(m_maskReference));
        RenderCommands::SetRenderState(StateStencilFunc, CompareAlways);
        RenderCommands::SetRenderState(StateStencilPass, StencilReplace);
        DrawTexture(m_mask, ColorRGBA{});
        // With a reference of 3, the image now reaches only pixels whose stencil holds 3, and Keep
        // leaves those values alone. The write mask 15 turns all four colour channels back on.
        RenderCommands::SetRenderState(StateStencilFunc, CompareEqual);
        RenderCommands::SetRenderState(StateStencilPass, StencilKeep);
        RenderCommands::SetRenderState(StateColorWriteEnable, 15);
        RenderCommands::SetRenderState(StateAlphaBlendEnable, 1);
    }
    if (m_image.m_texture != nullptr)
        DrawTexture(m_image.m_texture, m_image.m_tint);
    // Done without a mask too, so later draws are not tested against the stencil.
    RenderCommands::SetRenderState(StateStencilEnable, 0);
}
