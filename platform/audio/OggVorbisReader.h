#pragma once

#include <cstddef>
#include <cstdint>

// Ogg Vorbis data decoded to interleaved 16-bit PCM, read through the project's file layer
// from a window [offset, offset + length) of a file (length 0: to its end).
class OggVorbisReader {
public:
    OggVorbisReader() = default;
    ~OggVorbisReader();
    OggVorbisReader(const OggVorbisReader&) = delete;
    OggVorbisReader& operator=(const OggVorbisReader&) = delete;

    // False for a file that is missing, not Ogg Vorbis, damaged or shorter than the window,
    // or whose setup header holds what the decoder cannot take.
    bool Open(const char* path, uint32_t offset, uint32_t length);
    void Close();

    uint32_t Rate() const { return m_rate; }
    uint16_t Channels() const { return m_channels; }
    double Seconds() const { return m_seconds; }

    // Up to frames frames; 0 at the end of the data (or on damage found while decoding).
    size_t Read(int16_t* out, size_t frames);
    // Damage was found while decoding: the stream cannot go on (Rewind refuses).
    bool Failed() const { return m_failed; }
    // Back to the first sample.
    bool Rewind();

    // Bounded reads of the window (the decoder's callbacks).
    size_t ReadWindow(void* buffer, size_t bytes);
    bool SeekWindow(int64_t offset, int whence);
    int64_t TellWindow() const { return m_position; }

private:
    struct Decoder;
    Decoder* m_decoder = nullptr;
    int m_fd = -1;
    int64_t m_start = 0;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
    double m_seconds = 0.0;
    bool m_failed = false;
};
