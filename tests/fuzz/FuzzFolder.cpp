/*
 * Puts an input on disk for code that opens files by name. The first WriteInput makes the folder
 * and sets the root; later calls reuse both, and a repeated name overwrites the previous input.
 */
#include "FuzzFolder.h"

#include "platform/os/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {
namespace {

struct Folder
{
    Folder()
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern =
            std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + "/fuzz-XXXXXX";
        // mkdtemp replaces the six X's in place, so the pattern holds the real path only after
        // this call.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        platform::Files::SetRoot(root.c_str());
    }
    ~Folder()
    {
        platform::Files::SetRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
};

} // namespace

bool WriteInput(const char* name, const uint8_t* data, size_t size)
{
    static Folder folder;
    const std::filesystem::path path = std::filesystem::path(folder.root) / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

} // namespace fuzz
