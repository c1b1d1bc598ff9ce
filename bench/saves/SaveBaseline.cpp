/*
 * Replaces a slot's two files through synced temporaries, then reads them back into the caller's
 * buffers. The two threads never overlap: each is joined before its result flag is read, and a
 * failed save returns before the load starts.
 */
#include "saves/SaveBaseline.h"

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, and fsync runs only after a full one.
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    // close comes first so that the descriptor is released even when the write failed.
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

bool SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

bool WriteAndReadSlot(const std::string& folder, const uint8_t* header, size_t headerSize, const uint8_t* body,
                      size_t bodySize, uint8_t* headerOut, uint8_t* bodyOut)
{
    const std::string bodyPath = folder + "/SAVE.DAT";
    const std::string headerPath = folder + "/HEADER.DAT";
    bool saved = false;
    std::thread save([&] {
        const std::string bodyTemporary = bodyPath + ".tmp";
        const std::string headerTemporary = headerPath + ".tmp";
        // Each && stops at the first failure, so neither old file is replaced until both
        // temporaries are written and synced; a failure later can leave the new body beside the
        // old header.
        saved = WriteFile(bodyTemporary, body, bodySize) && WriteFile(headerTemporary, header, headerSize) &&
            SyncFolder(folder) && std::rename(bodyTemporary.c_str(), bodyPath.c_str()) == 0 &&
            std::rename(headerTemporary.c_str(), headerPath.c_str()) == 0 && SyncFolder(folder);
    });
    save.join();
    if (!saved)
        return false;
    bool loaded = false;
    std::thread load(
        [&] { loaded = ReadFile(headerPath, headerOut, headerSize) && ReadFile(bodyPath, bodyOut, bodySize); });
    load.join();
    return loaded;
}
