#include "saves/SaveBaseline.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

bool ReadFile(const std::string& path, uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read_ = read(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return read_;
}

} // namespace

bool WriteAndReadSlot(const std::string& folder, const uint8_t* header, size_t headerSize, const uint8_t* body,
                      size_t bodySize, uint8_t* headerOut, uint8_t* bodyOut)
{
    if (!WriteFile(folder + "/SAVE.DAT", body, bodySize) || !WriteFile(folder + "/HEADER.DAT", header, headerSize))
        return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced && ReadFile(folder + "/HEADER.DAT", headerOut, headerSize) &&
        ReadFile(folder + "/SAVE.DAT", bodyOut, bodySize);
}
