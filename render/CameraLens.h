/*
 * Holds a camera's starting lens values; the numbers are 0 until InitializeDefaults has run, and
 * the getters return them as they stand.
 */
#pragma once

#include "engine/services/RenderServices.h"

// The lens every camera starts with.
class CameraLens : public CameraLensService {
public:
    void InitializeDefaults() override
    {
        // Only the first call writes the values, so repeated calls are harmless. A new default
        // belongs below this check, together with its field and getter.
        if (m_initialized)
            return;
        m_initialized = true;
        m_focalLength = 50.0f;
        m_fStop = 8.0f;
        m_focusDistance = 6000.0f;
        m_filmWidth = 36.0f;
        m_filmHeight = 24.0f;
    }

    float GetFocalLength() const { return m_focalLength; }
    float GetFStop() const { return m_fStop; }
    float GetFocusDistance() const { return m_focusDistance; }
    float GetFilmWidth() const { return m_filmWidth; }
    float GetFilmHeight() const { return m_filmHeight; }

private:
    bool m_initialized = false;
    float m_focalLength = 0.0f;
    float m_fStop = 0.0f;
    float m_focusDistance = 0.0f;
    float m_filmWidth = 0.0f;
    float m_filmHeight = 0.0f;
};
