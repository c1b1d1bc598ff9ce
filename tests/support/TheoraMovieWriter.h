#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Ogg Theora movies made with the reference encoder: the default data's movie and the tests'
// small ones, optionally with a Vorbis soundtrack.
struct TheoraMovieWriter
{
    // Theora's pixel formats: 4:2:0 (the one movies use) and 4:4:4 (refused by the player).
    enum class Format { Yuv420, Yuv444 };

    // One frame's planes at the picture's size, Cb and Cr halved (rounded up) for 4:2:0.
    struct Picture
    {
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        uint32_t m_chromaWidth = 0;
        uint32_t m_chromaHeight = 0;
        std::vector<uint8_t> m_y, m_cb, m_cr;

        // Paints a rectangle of the picture in an RGB colour.
        void Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b);
    };
    using Painter = std::function<void(uint32_t frame, Picture& picture)>;

    struct Movie
    {
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        uint32_t m_fps = 30;
        uint32_t m_frames = 1;
        Format m_format = Format::Yuv420;
        Painter m_painter;
        // Mono samples in -1..1 at 22050 Hz; none: no soundtrack.
        std::vector<float> m_soundtrack;
    };

    // The file's bytes; empty when the encoder refuses.
    static std::vector<uint8_t> Encode(const Movie& movie);

    // BT.601 studio-range YCbCr of an RGB colour.
    static void ToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t& y, uint8_t& cb, uint8_t& cr);

    // The default movie: 320 x 180 at 30 frames a second, 3 s of eight colour bars (white,
    // yellow, cyan, green, magenta, red, blue, black, left to right, each 40 pixels wide)
    // with a grey 32 x 32 block moving right along the middle.
    static constexpr uint32_t DefaultWidth = 320;
    static constexpr uint32_t DefaultHeight = 180;
    static constexpr uint32_t DefaultFrames = 90;
    static constexpr const char* DefaultMovieFile = "Movies/Default.ogv";
    // The name scripts give it (under the movie folder).
    static constexpr const char* DefaultMovieName = "Default.ogv";
    static constexpr uint32_t SoundtrackRate = 22050;
    static Movie DefaultMovie();
    // The RGB colour the default movie's frame (from 0) has at a pixel.
    static void DefaultColor(uint32_t frame, uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b);
    // A small movie of frames frames painted with a flat colour that changes each frame.
    static Movie Small(uint32_t width, uint32_t height, uint32_t frames);
    // A movie of frames of coarse noise (8 x 8 blocks, new in each frame), so that its frames
    // spread over many pages: damage to one page lands in the middle of the movie.
    static Movie Busy(uint32_t width, uint32_t height, uint32_t frames);
    // Where each Ogg page of a file begins.
    static std::vector<size_t> PageOffsets(const std::vector<uint8_t>& file);
};
