/*
 * Checks the two deflate codecs against zlib itself. ReferenceDeflate makes the expected bytes
 * with direct zlib calls, and the tests compare them with what the codecs' one-shot and streaming
 * calls give. SampleData supplies repeatable input, MakeCodec picks the format, and StreamCompress
 * drives the cycle of begin, set input, set output, process and end that the streaming interface
 * needs. A codec object does one job at a time in one direction, and that job has to be ended
 * before another begin succeeds.
 */
#include "core/ZlibCodec.h"
#include "core/CompressedReadStream.h"
#include "core/MemoryReadStream.h"
#include "core/ZlibCodecB.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <zlib.h>

namespace {
// The seed is fixed, so a given size gives the same bytes on each call, and a shorter sample is a
// prefix of a longer one.
std::vector<uint8_t> SampleData(size_t size)
{
    std::vector<uint8_t> data(size);
    uint32_t state = 12345;
    // Blocks of 64 bytes hold 48 of text and 16 of noise. The text index runs on i and not on the
    // block, so the second block starts at 64 % 24 = 16, in the middle of a word.
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition. The noise byte is taken from bit 16
        // upwards because the low bits of such a generator repeat after a short period.
        state = state * 1103515245u + 12345u;
        // Mostly repetitive with some noise, so every level has work to do.
        data[i] = static_cast<uint8_t>((i % 64) < 48 ? "voidrunners sector data "[i % 24] : (state >> 16));
    }
    return data;
}

// What zlib itself makes of the data at a level, in the codec's format.
std::vector<uint8_t> ReferenceDeflate(const std::vector<uint8_t>& data, int zlibLevel, int windowBits)
{
    z_stream stream{};
    // The sign of windowBits picks the format: 15 gives a zlib header and checksum around the
    // data, -15 gives bare deflate blocks. Both use a 32 KB window.
    EXPECT_EQ(deflateInit2(&stream, zlibLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream, as the bound depends on its settings. With that
    // much room a single deflate call with Z_FINISH can reach Z_STREAM_END.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Compresses through the streaming interface in small pieces.
std::vector<uint8_t> StreamCompress(Codec& codec, const std::vector<uint8_t>& data, int level)
{
    EXPECT_TRUE(codec.BeginCompress(level));
    std::vector<uint8_t> out;
    // Input goes in by up to 1000 bytes and output comes out by up to 777, so the two run out at
    // different steps and the codec has to carry its state across both kinds of boundary.
    uint8_t piece[777];
    size_t fed = 0;
    for (;;) {
        // New input is given only when the last piece is used up, since SetInput would otherwise
        // replace bytes not yet read. Once all data is fed, n is 0 and the null input tells the
        // codec to finish.
        if (codec.GetInputAvailable() == 0) {
            const size_t n = std::min<size_t>(1000, data.size() - fed);
            if (n == 0)
                codec.SetInput(nullptr, 0);
            else
                codec.SetInput(data.data() + fed, static_cast<uint32_t>(n));
            fed += n;
        }
        // The same piece buffer is handed over again on each pass, which works because its
        // contents are appended to out before the next one.
        codec.SetOutput(piece, sizeof(piece));
        uint32_t produced = 0;
        const bool more = codec.Process(&produced, nullptr, nullptr, nullptr);
        out.insert(out.end(), piece, piece + produced);
        if (!more)
            break;
    }
    // EndCompress answers the total number of bytes produced and frees the codec for its next job.
    EXPECT_EQ(codec.EndCompress(), out.size());
    return out;
}

std::unique_ptr<Codec> MakeCodec(bool raw)
{
    if (raw)
        return std::make_unique<ZlibCodecB>();
    return std::make_unique<ZlibCodec>();
}
} // namespace

TEST(ZlibCodecTest, LevelsMapOntoZlibLevels)
{
    // Codec levels 1 to 4 become zlib levels 1, 3, 6 and 9; everything else tried here, including
    // -1, becomes 0, which is zlib's level for storing without compression.
    const int expected[] = {0, 1, 3, 6, 9, 0, 0, 0};
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(ZlibCodec::MapLevel(level), expected[level]) << level;
    EXPECT_EQ(ZlibCodec::MapLevel(-1), 0);
}

// Both formats at all four levels: the bytes are what zlib makes at the mapped level, and
// they inflate back through both the one-shot and the streaming paths.
TEST(ZlibCodecTest, RoundTripsForBothFormatsAndAllLevels)
{
    const std::vector<uint8_t> data = SampleData(20000);
    for (bool raw : {false, true}) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE(testing::Message() << (raw ? "raw" : "zlib") << " level " << level);
            // One codec object serves all four paths below, so each path also has to leave it
            // ready for the next.
            std::unique_ptr<Codec> codec = MakeCodec(raw);
            const std::vector<uint8_t> reference = ReferenceDeflate(data, ZlibCodec::MapLevel(level), raw ? -15 : 15);

            std::vector<uint8_t> oneShot(data.size());
            oneShot.resize(codec->Compress(data.data(), static_cast<uint32_t>(data.size()), oneShot.data(), level));
            EXPECT_EQ(oneShot, reference);
            EXPECT_EQ(StreamCompress(*codec, data, level), reference);

            // The 16 spare bytes let output that runs past the original show up as a longer vector
            // instead of being cut to the right length.
            std::vector<uint8_t> back(data.size() + 16);
            back.resize(codec->Decompress(back.data(), static_cast<uint32_t>(back.size()), reference.data(),
                                          static_cast<uint32_t>(reference.size())));
            EXPECT_EQ(back, data);

            // The source is declared before the stream that reads from it, so it is destroyed
            // after it.
            MemoryReadStream source(reference.data(), static_cast<uint32_t>(reference.size()));
            CompressedReadStream stream;
            ASSERT_TRUE(stream.Open(&source, codec.get()));
            std::vector<uint8_t> streamed(data.size());
            EXPECT_EQ(stream.Read(streamed.data(), static_cast<uint32_t>(streamed.size())), data.size());
            EXPECT_EQ(streamed, data);
            // One more byte is asked for after the data is complete, to see that the stream
            // reports its end with 0.
            uint8_t extra;
            EXPECT_EQ(stream.Read(&extra, 1), 0u);
        }
    }
}

TEST(ZlibCodecTest, LevelsOutsideOneToFourStoreUncompressed)
{
    const std::vector<uint8_t> data = SampleData(3000);
    ZlibCodec codec;
    // Compress has no parameter for the room in out, so the 64 spare bytes do not count. Stored
    // zlib data needs at least 2 header, 5 block and 4 checksum bytes more, so 3000 bytes become
    // 3011 or more, and the answer is 0.
    std::vector<uint8_t> out(data.size() + 64);
    // The one-shot form only has the source's size as room, and stored data is larger.
    EXPECT_EQ(codec.Compress(data.data(), static_cast<uint32_t>(data.size()), out.data(), 7), 0u);
    EXPECT_EQ(StreamCompress(codec, data, 7), ReferenceDeflate(data, 0, 15));
}

TEST(ZlibCodecTest, BusyCodecRefusesToBeginAndKeepsItsWork)
{
    ZlibCodec codec;
    // Level 2 is zlib level 3, which is why the reference at the end of this part is made with 3.
    ASSERT_TRUE(codec.BeginCompress(2));
    EXPECT_FALSE(codec.BeginDecompress());
    EXPECT_FALSE(codec.BeginCompress(1));
    // Ending the direction that is not running answers 0 and leaves the compression alone.
    EXPECT_EQ(codec.EndDecompress(), 0u);
    // Still compressing: a full stream comes out.
    const std::vector<uint8_t> data = SampleData(500);
    std::vector<uint8_t> out(1000);
    // The output is set once and both Process calls write on into it; 1000 bytes are enough for
    // the whole stream made from 500.
    codec.SetOutput(out.data(), static_cast<uint32_t>(out.size()));
    codec.SetInput(data.data(), static_cast<uint32_t>(data.size()));
    uint32_t consumed = 0;
    EXPECT_TRUE(codec.Process(nullptr, &consumed, nullptr, nullptr));
    EXPECT_EQ(consumed, data.size());
    // A null input marks the end, and the next step finishes the stream.
    codec.SetInput(nullptr, 0);
    uint64_t total = 0;
    uint64_t totalIn = 0;
    EXPECT_FALSE(codec.Process(nullptr, nullptr, &total, &totalIn));
    EXPECT_EQ(totalIn, data.size());
    EXPECT_EQ(codec.EndCompress(), total);
    out.resize(total);
    EXPECT_EQ(out, ReferenceDeflate(data, 3, 15));

    // The same refusals hold the other way round, and once the codec is idle Process answers
    // false.
    ASSERT_TRUE(codec.BeginDecompress());
    EXPECT_FALSE(codec.BeginCompress(1));
    EXPECT_EQ(codec.EndCompress(), 0u);
    EXPECT_EQ(codec.EndDecompress(), 0u);
    EXPECT_FALSE(codec.Process(nullptr, nullptr, nullptr, nullptr));
}

// The zlib codec finds no valid header in raw data and answers 0. For the raw codec the test asks
// only for fewer bytes than the original, not for exactly 0.
TEST(ZlibCodecTest, FormatsDoNotReadEachOther)
{
    const std::vector<uint8_t> data = SampleData(2000);
    const std::vector<uint8_t> zlibData = ReferenceDeflate(data, 6, 15);
    const std::vector<uint8_t> rawData = ReferenceDeflate(data, 6, -15);
    std::vector<uint8_t> out(data.size());
    ZlibCodec zlibCodec;
    ZlibCodecB rawCodec;
    EXPECT_EQ(zlibCodec.Decompress(out.data(), static_cast<uint32_t>(out.size()), rawData.data(),
                                   static_cast<uint32_t>(rawData.size())),
              0u);
    // Raw inflate of zlib data stops at the header bytes it cannot take as deflate blocks.
    EXPECT_LT(rawCodec.Decompress(out.data(), static_cast<uint32_t>(out.size()), zlibData.data(),
                                  static_cast<uint32_t>(zlibData.size())),
              data.size());
}
