#pragma once

#include "core/ReadStream.h"

// Reads a file opened through the path layer, front to back.
class FileReadStream final : public ReadStream {
public:
    // Longest path accepted, in characters.
    static constexpr uint32_t kMaxPath = 259;

    FileReadStream() = default;
    ~FileReadStream() override;
    FileReadStream(const FileReadStream&) = delete;
    FileReadStream& operator=(const FileReadStream&) = delete;

    // Opens an existing file; '/' and '\' both separate folders. False when it cannot be
    // opened (the path layer's last error tells why) or the path is longer than kMaxPath.
    bool Open(const char* path);
    bool IsOpen() const { return m_handle >= 0; }

    void Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t LastCount() const override { return m_lastCount; }
    // Seek (kSeekCurrent, count).
    bool Skip(int64_t count) override;
    bool Seek(int origin, int64_t offset) override;
    int64_t Tell() const override;
    // The file size; 0 when closed.
    int64_t Size() const override;

private:
    int m_handle = -1;
    bool m_ownsHandle = false;
    uint32_t m_lastCount = 0;
};
