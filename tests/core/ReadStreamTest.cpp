/*
 * Runs the memory, decompressing and file streams against known byte patterns and checks how many
 * bytes every read or write moves. The streams share one contract: a call returns the bytes it
 * moved, a short count marks the end or a fault, and LastCount keeps the count for later.
 * Compressed tests stack a decompressing stream and a codec on a memory stream. File tests point
 * the path layer at a temporary folder, then compare what the streams did with what the host file
 * system holds.
 */
#include "core/CompressedReadStream.h"
#include "core/FileReadStream.h"
#include "core/FileWriteStream.h"
#include "core/MemoryReadStream.h"
#include "core/ZlibCodec.h"
#include "core/ZlibCodecB.h"
#include "platform/os/Files.h"
#include "support/FakeFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>
#include <zlib.h>

namespace {
// Builds a pattern in which misplaced data shows up. Multiplying by 7 alone would repeat every 256
// bytes; adding i / 251 shifts it, so byte 0 is 0 but byte 256 is 1 (1792 + 1 = 1793, cut to eight
// bits).
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

// Compresses a whole buffer in one call. A windowBits of 15 gives the zlib format with header and
// checksum, which the tests pair with ZlibCodec; -15 gives raw deflate without either, which they
// pair with ZlibCodecB.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
    // much room, a single Z_FINISH call completes the stream.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    // zlib declares its input pointer non-const by default but does not write through it, so the
    // cast leaves the data unchanged.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A folder of its own as the path layer's root while a test runs.
class TempRoot {
public:
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // local array and not a string literal.
    TempRoot()
    {
        char pattern[] = "/tmp/vr-streams-XXXXXX";
        m_path = mkdtemp(pattern);
        platform::Files::SetRoot(m_path.c_str());
    }
    // The root is cleared before the folder goes, so the path layer is not left pointing at a
    // deleted folder. Tests declare this object first; it is therefore destroyed last, after the
    // streams that use its files.
    ~TempRoot()
    {
        platform::Files::SetRoot(nullptr);
        std::filesystem::remove_all(m_path);
    }
    // Gives the real path for std::filesystem and fstream, going round the path layer so that
    // results are checked independently of it.
    std::filesystem::path Host(const char* name) const { return std::filesystem::path(m_path) / name; }

private:
    std::string m_path;
};
} // namespace

TEST(MemoryReadStreamTest, ReadsWhatIsLeftThenNothing)
{
    const std::vector<uint8_t> data = Counting(14);
    MemoryReadStream stream(data.data(), 14);
    uint8_t buffer[10];
    EXPECT_EQ(stream.Read(buffer, 10), 10u);
    EXPECT_EQ(stream.Read(buffer, 10), 4u);
    EXPECT_EQ(stream.LastCount(), 4u);
    // The second read starts again at the front of the buffer, so data[10] to data[13] land in
    // buffer[0] to buffer[3].
    EXPECT_EQ(buffer[3], data[13]);
    EXPECT_EQ(stream.Read(buffer, 10), 0u);
    EXPECT_EQ(stream.LastCount(), 0u);
}

TEST(MemoryReadStreamTest, SeekOriginsAndLimits)
{
    const std::vector<uint8_t> data = Counting(100);
    MemoryReadStream stream(data.data(), 100);
    // An offset from the end is added to the size: 100 - 4 = 96. The next seek adds to the current
    // position: 96 - 6 = 90.
    EXPECT_TRUE(stream.Seek(kSeekEnd, -4));
    EXPECT_EQ(stream.Tell(), 96);
    EXPECT_TRUE(stream.Seek(kSeekCurrent, -6));
    EXPECT_EQ(stream.Tell(), 90);
    EXPECT_TRUE(stream.Seek(kSeekBegin, 5));
    EXPECT_EQ(stream.Tell(), 5);
    // An origin outside the three known ones fails and must leave the position alone.
    EXPECT_FALSE(stream.Seek(3, 0));
    EXPECT_EQ(stream.Tell(), 5);
    // Moving past the end is allowed here, 5 + 1000 = 1005, and it is the read that has to notice
    // there is nothing left.
    EXPECT_TRUE(stream.Skip(1000));
    EXPECT_EQ(stream.Tell(), 1005);
    uint8_t byte = 0xAA;
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    // A position before the start reads nothing rather than bytes before the buffer.
    EXPECT_TRUE(stream.Seek(kSeekBegin, -3));
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    // The marker value shows that neither empty read wrote to the caller's buffer.
    EXPECT_EQ(byte, 0xAA);
    EXPECT_EQ(stream.Size(), 100);
    stream.Close();
    EXPECT_EQ(stream.Size(), 0);
}

TEST(CompressedReadStreamTest, ReadsInPiecesAndSkips)
{
    const std::vector<uint8_t> data = Counting(50000);
    const std::vector<uint8_t> packed = Deflate(data, -15);
    MemoryReadStream source(packed.data(), static_cast<uint32_t>(packed.size()));
    ZlibCodecB codec;
    CompressedReadStream stream;
    ASSERT_TRUE(stream.Open(&source, &codec));
    // A stream that is already open refuses a second Open and carries on with the first source, as
    // the reads below rely on.
    EXPECT_FALSE(stream.Open(&source, &codec));

    std::vector<uint8_t> out;
    uint8_t piece[333];
    ASSERT_EQ(stream.Read(piece, 100), 100u);
    out.insert(out.end(), piece, piece + 100);
    EXPECT_TRUE(stream.Skip(10000));
    // Skipping inflates and drops bytes but does not count as a read, so LastCount still tells of
    // the 100 bytes read before it.
    EXPECT_EQ(stream.LastCount(), 100u);
    // The skipped range is filled in from the original, so the final comparison fails unless
    // reading resumes exactly at byte 10100.
    out.resize(10100);
    std::copy(data.begin() + 100, data.begin() + 10100, out.begin() + 100);
    // The remaining 39900 bytes are no multiple of 333, so the last piece is a short one of 273
    // bytes before a read returns 0.
    while (const uint32_t got = stream.Read(piece, sizeof(piece)))
        out.insert(out.end(), piece, piece + got);
    EXPECT_EQ(out, data);
    // Unlike the memory stream, this one has to produce the bytes it skips, so a skip at the end
    // fails.
    EXPECT_FALSE(stream.Skip(1));
    stream.Close();
    // Closing ended the decompression, so the codec is free again.
    EXPECT_TRUE(codec.BeginCompress(1));
}

TEST(CompressedReadStreamTest, TruncatedSourceGivesWhatInflatedThenZero)
{
    const std::vector<uint8_t> data = Counting(40000);
    std::vector<uint8_t> packed = Deflate(data, 15);
    // Cutting the packed data in half takes away the end of the stream and its checksum, so
    // inflating runs out of input midway.
    packed.resize(packed.size() / 2);
    MemoryReadStream source(packed.data(), static_cast<uint32_t>(packed.size()));
    ZlibCodec codec;
    CompressedReadStream stream;
    ASSERT_TRUE(stream.Open(&source, &codec));
    std::vector<uint8_t> out(data.size());
    const uint32_t got = stream.Read(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, data.begin()));
    EXPECT_EQ(stream.LastCount(), got);
    EXPECT_EQ(stream.Read(out.data(), 10), 0u);
    // The source was drained by the first read, so the second finds no input and the earlier count
    // stays.
    EXPECT_EQ(stream.LastCount(), got);
}

// A read that finds input but no more data moved nothing, so it counts 0; a read that finds
// no input at all leaves the count as it was.
TEST(CompressedReadStreamTest, ReadPastTheEndOfTheDataCountsZeroWhenInputFollows)
{
    const std::vector<uint8_t> data = Counting(1000);
    std::vector<uint8_t> packed = Deflate(data, 15);
    // The extra bytes lie after a complete zlib stream, so the source still has input to offer
    // when the data has ended.
    packed.insert(packed.end(), 8, 0xEE);
    MemoryReadStream source(packed.data(), static_cast<uint32_t>(packed.size()));
    ZlibCodec codec;
    CompressedReadStream stream;
    ASSERT_TRUE(stream.Open(&source, &codec));
    std::vector<uint8_t> out(data.size() + 100);
    // The request is for 1100 bytes and the stream holds 1000, so this read is short but not
    // empty.
    EXPECT_EQ(stream.Read(out.data(), static_cast<uint32_t>(out.size())), data.size());
    EXPECT_EQ(stream.LastCount(), data.size());
    EXPECT_EQ(stream.Read(out.data(), 10), 0u);
    EXPECT_EQ(stream.LastCount(), 0u);
}

// When the source is used up while inflated bytes are still waiting, the next read must
// still deliver them.
TEST(CompressedReadStreamTest, DeliversBytesPendingAfterTheSourceEnds)
{
    // Raw deflate has no trailer, so the codes of a final long run are the last input bytes;
    // how they fall on byte boundaries depends on what comes before them.
    for (size_t prefix = 1; prefix <= 48; ++prefix) {
        // Prefixes of 1 to 48 bytes move the run's codes to different bit positions, so some of
        // the inputs should end with much output still to come.
        std::vector<uint8_t> data = Counting(prefix);
        data.resize(prefix + 600, 'a');
        const std::vector<uint8_t> packed = Deflate(data, -15);
        MemoryReadStream source(packed.data(), static_cast<uint32_t>(packed.size()));
        ZlibCodecB codec;
        CompressedReadStream stream;
        ASSERT_TRUE(stream.Open(&source, &codec));
        std::vector<uint8_t> out;
        // One deflate match can stand for up to 258 bytes, so a seven-byte buffer leaves output
        // waiting in the codec after the last input byte is taken.
        uint8_t piece[7];
        while (const uint32_t got = stream.Read(piece, sizeof(piece)))
            out.insert(out.end(), piece, piece + got);
        // A stream that stopped as soon as its source was empty would come up short here.
        EXPECT_EQ(out.size(), data.size()) << "prefix " << prefix;
    }
}

TEST(CompressedReadStreamTest, OpenFailsWhenTheCodecIsBusy)
{
    const uint8_t bytes[4] = {};
    MemoryReadStream source(bytes, 4);
    ZlibCodec codec;
    // A codec does one job at a time. While it is compressing, the stream cannot start
    // decompression, so Open must fail and leave the stream closed.
    ASSERT_TRUE(codec.BeginCompress(1));
    CompressedReadStream stream;
    EXPECT_FALSE(stream.Open(&source, &codec));
    EXPECT_FALSE(stream.IsOpen());
    uint8_t out[4];
    EXPECT_EQ(stream.Read(out, 4), 0u);
}

TEST(FileStreamTest, ForwardAndBackSlashesOpenTheSameFile)
{
    TempRoot root;
    std::filesystem::create_directories(root.Host("Data/Sub"));
    std::ofstream(root.Host("Data/Sub/File.bin")) << "contents";
    // The last path mixes both slashes and differs in case from the file on disk, so the path
    // layer has to match folder and file names without regard to case.
    for (const char* path : {"Data/Sub/File.bin", "Data\\Sub\\File.bin", "data\\SUB/file.BIN"}) {
        SCOPED_TRACE(path);
        FileReadStream stream;
        ASSERT_TRUE(stream.Open(path));
        // The array is zeroed and larger than the file, so the eight bytes read are followed by a
        // terminator for the string comparison.
        char text[16] = {};
        EXPECT_EQ(stream.Read(text, sizeof(text)), 8u);
        EXPECT_STREQ(text, "contents");
    }
    FileReadStream missing;
    EXPECT_FALSE(missing.Open("Data/Sub/Other.bin"));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorFileNotFound);
    // A name of 300 characters must be reported as too long, distinct from the not-found error
    // above.
    EXPECT_FALSE(missing.Open(std::string(300, 'a').c_str()));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorFilenameTooLong);
}

TEST(FileStreamTest, SeekTellSizeAndSkip)
{
    TempRoot root;
    const std::vector<uint8_t> data = Counting(100);
    std::ofstream(root.Host("f.bin"), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 100);
    FileReadStream stream;
    ASSERT_TRUE(stream.Open("F.BIN"));
    EXPECT_EQ(stream.Size(), 100);
    EXPECT_TRUE(stream.Seek(kSeekEnd, -4));
    EXPECT_EQ(stream.Tell(), 96);
    uint8_t buffer[10];
    EXPECT_EQ(stream.Read(buffer, 10), 4u);
    EXPECT_EQ(buffer[0], data[96]);
    EXPECT_TRUE(stream.Seek(kSeekBegin, 10));
    EXPECT_TRUE(stream.Skip(5));
    EXPECT_EQ(stream.Tell(), 15);
    // A file position before the start is refused, whereas the memory stream accepts one and then
    // reads nothing.
    EXPECT_FALSE(stream.Seek(kSeekBegin, -1));
    EXPECT_FALSE(stream.Seek(3, 0));
    stream.Close();
    EXPECT_EQ(stream.Read(buffer, 10), 0u);
    // A closed stream reports -1, since 0 would be a valid position.
    EXPECT_EQ(stream.Tell(), -1);
}

TEST(FileStreamTest, PadToAlignmentWritesZerosUpToTheBoundary)
{
    TempRoot root;
    FileWriteStream stream;
    ASSERT_TRUE(stream.Open("out.bin"));
    const std::vector<uint8_t> data = Counting(20);
    EXPECT_EQ(stream.Write(data.data(), 20), 20u);
    // The next multiple of 16 after 20 is 32, so 12 zeros are written. A position already on the
    // boundary needs none, and an alignment of 0 must be caught before it is used as a divisor.
    EXPECT_EQ(stream.PadToAlignment(16), 12u);
    EXPECT_EQ(stream.Tell(), 32u);
    EXPECT_EQ(stream.PadToAlignment(16), 0u);
    EXPECT_EQ(stream.PadToAlignment(0), 0u);
    // A pad longer than one zero block goes out in pieces.
    EXPECT_EQ(stream.PadToAlignment(8192), 8192u - 32u);
    stream.Close();

    std::ifstream in(root.Host("out.bin"), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(back.size(), 8192u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 20, back.end(), [](uint8_t b) { return b == 0; }));
}

TEST(FileStreamTest, WriteReplacesAnExistingFileMatchedWithoutCase)
{
    TempRoot root;
    std::ofstream(root.Host("Save.dat")) << "old contents that are longer";
    FileWriteStream stream;
    ASSERT_TRUE(stream.Open("SAVE.DAT"));
    EXPECT_EQ(stream.Write("new", 3), 3u);
    stream.Close();
    // The existing file is found without regard to case and keeps its own spelling, so no second
    // file appears beside it. Its size of 3 shows that the longer old contents were cut off first.
    EXPECT_FALSE(std::filesystem::exists(root.Host("SAVE.DAT")));
    EXPECT_EQ(std::filesystem::file_size(root.Host("Save.dat")), 3u);
    // Opening for writing creates a file but not a folder, and the error names the path and not
    // the file.
    EXPECT_FALSE(stream.Open("NoFolder/x.bin"));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorPathNotFound);
}

TEST(FileStreamTest, FaultsEndReadsAndWritesShortWithTheirError)
{
    TempRoot root;
    const std::vector<uint8_t> data = Counting(100);
    std::ofstream(root.Host("in.bin"), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 100);
    FakeFiles fake;
    // The last argument is how many bytes get through before the fault: 40 on the read side, 30 on
    // the write side.
    fake.Fail(FakeFiles::Operation::Read, "in.bin", platform::kFileErrorAccessDenied, 40);
    fake.Fail(FakeFiles::Operation::Write, "out.bin", platform::kFileErrorDiskFull, 30);
    // Capping a single write at 7 bytes makes the stream loop: 7 + 7 + 7 + 7 + 2 reaches the limit
    // of 30.
    fake.LimitWrites("out.bin", 7);

    FileReadStream in;
    ASSERT_TRUE(in.Open("in.bin"));
    std::vector<uint8_t> back(100);
    EXPECT_EQ(in.Read(back.data(), 100), 40u);
    EXPECT_EQ(in.LastCount(), 40u);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorAccessDenied);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 40, back.begin()));

    FileWriteStream out;
    ASSERT_TRUE(out.Open("out.bin"));
    // The failed read left its error behind. Clearing it means the disk-full error checked below
    // must come from the write.
    platform::Files::SetLastError(0);
    EXPECT_EQ(out.Write(data.data(), 100), 30u) << "short writes go on until the disk is full";
    EXPECT_EQ(out.LastCount(), 30u);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorDiskFull);
    // Padding 30 up to 64 would take 34 bytes, but the disk is still full, so nothing is written
    // and the file stays at 30.
    EXPECT_EQ(out.PadToAlignment(64), 0u);
    out.Close();
    EXPECT_EQ(std::filesystem::file_size(root.Host("out.bin")), 30u);
}
