/*
 * Plays a named movie inside a UI item's frame. Setup only records the name and layout; Play opens
 * the movie and fits the frame, Draw issues the movie command while frames remain, and Stop
 * releases the handle. That handle is the shared state: null means nothing is open.
 */
#include "ui/UIVideo.h"

#include "core/MathUtil.h"
#include "render/RenderCommands.h"

#include <algorithm>

UIVideo::~UIVideo()
{
    Stop();
}

void UIVideo::SetupUIVideo(const char* name, float x, float y, float z, float width, float height, bool keepAspect)
{
    m_name = name ? name : "";
    SetPosition(x, y, z);
    m_frame.SetSize(width, height);
    m_keepAspect = keepAspect;
    SetVisible(true);
}

void UIVideo::Play()
{
    if (m_movie != nullptr || m_name.empty())
        return;
    m_movie = MoviePlayer::Instance().Open(m_name.c_str());
    if (m_movie == nullptr)
        return;
    const auto mw = static_cast<float>(MoviePlayer::GetWidth(m_movie));
    const auto mh = static_cast<float>(MoviePlayer::GetHeight(m_movie));
    const float w = m_frame.GetWidth();
    const float h = m_frame.GetHeight();
    if (w == 0.0f && h == 0.0f) {
        m_frame.SetSize(mw, mh);
    } else if (m_keepAspect) {
        // The smaller ratio keeps both sides inside the frame: a 640x480 movie in an 800x480 frame
        // gives min(1, 1.25) = 1, leaving 80 units on the left and right.
        const float s = std::min(h / mh, w / mw);
        const Vector at = m_frame.GetPosition();
        m_frame.SetLocalTranslation(Vector((w - mw * s) / 2.0f, (h - mh * s) / 2.0f, at.z, 1.0f));
        m_frame.SetSize(mw * s, mh * s);
    }
}

void UIVideo::Stop()
{
    if (m_movie != nullptr)
        MoviePlayer::Instance().Close(m_movie);
    // Nulling the handle makes repeated calls harmless and lets Play open again.
    m_movie = nullptr;
}

bool UIVideo::IsPlaying() const
{
    // At the last frame this turns false but the movie stays open, so Play does nothing until
    // Stop.
    return m_movie != nullptr && MoviePlayer::GetFrameNumber(m_movie) != MoviePlayer::GetFrameCount(m_movie);
}

void UIVideo::Draw()
{
    if (!IsVisible() || !IsPlaying())
        return;
    const Vector at = m_frame.GetWorldTranslation();
    RenderCommands::SetColor(255, 255, 255, 255);
    RenderCommands::DrawMovieRect(m_movie, TruncateToInt32(at.x), TruncateToInt32(at.y),
                                  TruncateToInt32(m_frame.GetWidth()), TruncateToInt32(m_frame.GetHeight()));
}

void UIVideo::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    Stop();
    m_name.clear();
}
