// Writes the database fuzzer's seed corpus: make_database_seeds <folder>. Small files with
// CPU-only, GPU-only and interleaved sectors.
#include "datawriter/DatabaseFileWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Pads the text up to size with bytes holding the text's length: "cpu" at 300 is 3 letters, then
// 297 bytes of value 3. A text longer than size is cut.
std::vector<uint8_t> Bytes(const std::string& text, size_t size)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(size, static_cast<uint8_t>(text.size()));
    return bytes;
}

bool Save(const std::string& folder, const char* name, const DatabaseFileWriter& writer)
{
    return writer.WriteFile(folder + "/" + name);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_database_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    constexpr uint32_t Page = DatabaseFileWriter::PageSize;

    DatabaseFileWriter interleaved;
    const int32_t s = interleaved.AddSector();
    // The three assets share one sector, and only the last has GPU data, so CPU and GPU data meet
    // in the same sector.
    interleaved.AddAsset(s, 18, 1, "First", Bytes("first", Page));
    interleaved.AddAsset(s, 18, 1, "Second", Bytes("second", 1000));
    interleaved.AddAsset(s, 16, 4, "Texture", Bytes("header", 64), Bytes("pixels", Page));

    DatabaseFileWriter split;
    split.AddAsset(split.AddSector(), 18, 1, "CpuOnly", Bytes("cpu", 300));
    // The empty braces leave this asset without CPU bytes, and its GPU data fills exactly two
    // pages.
    split.AddAsset(split.AddSector(), 16, 4, "GpuOnly", {}, Bytes("gpu", 2 * Page));

    // Two sectors without a single asset.
    DatabaseFileWriter empty;
    empty.AddSector();
    empty.AddSector();

    // The && stops at the first file that fails, leaving the later ones unwritten.
    const bool written = Save(folder, "interleaved.database", interleaved) && Save(folder, "split.database", split) &&
        Save(folder, "empty.database", empty);
    return written ? 0 : 1;
}
