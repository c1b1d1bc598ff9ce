#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An Ogg Theora movie read whole into memory: its Theora stream's packets and picture, the
// frame count from its last page's granule position (at most the frames it really holds),
// and its first Vorbis stream (when it has one) decoded to interleaved 16-bit PCM, at most the
// movie's length and SoundtrackSlackSeconds more (sound past that is dropped and said once on
// stderr, naming the file), and never more bytes than MaxFileSize. Frames
// decode in order into Y, Cr and Cb planes (4:2:0). A movie damaged or cut short after its
// headers ends at its last whole frame; the first frame that does not decode ends it too.
// Either is said once on stderr, naming the file.
class MovieFile {
public:
    static constexpr size_t MaxFileSize = size_t(1) << 30;
    static constexpr uint32_t MaxSide = 8192;
    // The coded frame holds the picture at its offset (at most 255) in whole 16-pixel blocks;
    // the decoder keeps several frames of this size, so a larger one is refused.
    static constexpr uint32_t MaxFrameSide = (MaxSide + 255 + 15) / 16 * 16;
    static constexpr uint32_t SoundtrackSlackSeconds = 1;

    MovieFile() = default;
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // Reads a file through the file layer; false for a file that is missing, too large, not
    // Theora, damaged in its headers, of another pixel format than 4:2:0 or without frames.
    bool Open(const char* name);

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Frames() const { return m_frames; }
    uint32_t FrameRate() const { return m_rateNumerator; }
    uint32_t FrameRateDiv() const { return m_rateDenominator; }
    // The soundtrack, empty without one.
    const std::vector<int16_t>& Pcm() const { return m_pcm; }
    uint32_t PcmRate() const { return m_pcmRate; }
    uint16_t PcmChannels() const { return m_pcmChannels; }

    // Decodes the next frame (frame numbers from 0) and copies its picture into the planes
    // at their pitches (Cr and Cb of half the size, rounded up); false, nothing written,
    // when the frame does not decode (the movie then ends before it: Frames() drops to
    // NextFrame()) or there is none left.
    bool DecodeNext(uint8_t* y, uint32_t yPitch, uint8_t* cr, uint32_t crPitch, uint8_t* cb, uint32_t cbPitch);
    uint32_t NextFrame() const { return m_next; }

private:
    struct Packet
    {
        size_t offset;
        uint32_t size;
        int64_t granule;
    };
    struct Codec;

    bool Demux();
    void Close();
    // Ends the movie after frames frames and says so, once.
    void EndAt(uint32_t frames, const char* why);

    std::string m_name;
    bool m_ended = false;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_packetBytes;
    std::vector<Packet> m_packets;
    Codec* m_codec = nullptr;
    size_t m_nextPacket = 0;
    uint32_t m_next = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_pictureX = 0;
    uint32_t m_pictureY = 0;
    uint32_t m_frames = 0;
    uint32_t m_rateNumerator = 0;
    uint32_t m_rateDenominator = 1;
    std::vector<int16_t> m_pcm;
    uint32_t m_pcmRate = 0;
    uint16_t m_pcmChannels = 0;
};

} // namespace platform
