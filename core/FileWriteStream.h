#pragma once

#include "core/WriteStream.h"

// Writes a file created through the path layer.
class FileWriteStream final : public WriteStream {
public:
    // Largest piece PadToAlignment writes at once.
    static constexpr uint32_t kPadPieceSize = 4096;

    FileWriteStream() = default;
    ~FileWriteStream() override;
    FileWriteStream(const FileWriteStream&) = delete;
    FileWriteStream& operator=(const FileWriteStream&) = delete;

    // Creates the file, replacing an existing one; false when it cannot be created.
    bool Open(const char* path);
    bool IsOpen() const { return m_handle >= 0; }

    void Close() override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t LastCount() const override { return m_lastCount; }
    bool Seek(int origin, int64_t offset) override;
    // Pads with zero bytes to the next multiple of alignment (0 for an alignment of 0); a piece
    // that writes nothing ends the padding. Returns the bytes written.
    uint32_t PadToAlignment(uint32_t alignment) override;
    uint32_t Tell() const override;

private:
    int m_handle = -1;
    bool m_ownsHandle = false;
    uint32_t m_lastCount = 0;
};
