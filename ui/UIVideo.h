#pragma once

#include "audio/MoviePlayer.h"
#include "ui/UIComponent.h"

#include <string>

// A movie of the movie player shown in the item's rectangle, drawn with the overlay's movie
// command (the player decodes on its own thread).
class UIVideo : public UIComponent {
public:
    explicit UIVideo(int32_t id = -1) : UIComponent(id) { }
    ~UIVideo() override;

    void Clear() override;
    void Draw() override;

    // Keeps a copy of the name (under the movie folder), places and sizes the item and shows
    // it; a width and height of 0 take the movie's size when it plays.
    void SetupUIVideo(const char* name, float x, float y, float z, float width = 0.0f, float height = 0.0f,
                      bool keepAspect = false);
    // Opens the movie unless one is open or no name is set, and fits the frame to it: the
    // movie's size for a 0 x 0 frame, else scaled into the frame and centred with keep-aspect,
    // else stretched.
    void Play();
    void Stop();
    // A movie is open and has not reached its last frame.
    bool IsPlaying() const;
    MoviePlayer::Movie* GetMovie() const { return m_movie; }
    const std::string& GetMovieName() const { return m_name; }
    bool GetKeepAspect() const { return m_keepAspect; }

private:
    std::string m_name;
    MoviePlayer::Movie* m_movie = nullptr;
    bool m_keepAspect = false;
};
