// Writes a save slot's HEADER.DAT and SAVE.DAT (no statistics, an empty inventory) owned by the
// store user, for the smoke test of a game that finds a slot in its user folder.
//
// Usage: make_save <slot folder> <user id>

#include "support/SaveFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && std::fclose(file) != 0)
        return false;
    if (!written)
        std::fprintf(stderr, "make_save: cannot write %s\n", path.c_str());
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_save <slot folder> <user id>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const uint64_t user = std::strtoull(argv[2], nullptr, 10);
    if (user == 0) {
        std::fprintf(stderr, "make_save: %s is not a user id\n", argv[2]);
        return 2;
    }
    const bool written = WriteFile(folder + "/HEADER.DAT", save_files::Header(user, "Sector_1", 60)) &&
        WriteFile(folder + "/SAVE.DAT", save_files::Body(user, "Sector_1", {}, {}));
    return written ? 0 : 1;
}
