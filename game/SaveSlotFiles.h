#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The files of the save slots: the registered header of each slot and the body files every
// slot shares, the slot folders' paths, and the writes, recoveries, reads and removals of a
// slot's files. Each failure says one stderr line and goes to the report function as the
// status of the save-data manager it maps to.
//
// A write is atomic: every file goes to "<name>.tmp" and is flushed, the header last; then the
// bodies and the header are renamed over the old files and the folder is flushed. A leftover
// header temporary marks a save whose renames had begun: when a body temporary is gone,
// Recover finishes the renames, otherwise it removes the temporaries.
class SaveSlotFiles {
public:
    static constexpr int32_t MaxSlots = 5;
    static constexpr int32_t MaxBodyFiles = 8;
    static constexpr size_t FileNameSize = 32;
    // Slot paths are refused past this length, never cut.
    static constexpr size_t MaxPathLength = 260;
    static constexpr const char* SlotFolderName = "Voidrunners";
    static constexpr const char* TemporarySuffix = ".tmp";
    static constexpr uint32_t OwnerIdSize = 8;

    struct File
    {
        char m_name[FileNameSize] = {};
        uint8_t* m_buffer = nullptr;
        int32_t m_size = 0;
        // Own copies: what a write takes (copied when a save starts) and what a read fills
        // before it is handed over.
        std::vector<uint8_t> m_copy;
        std::vector<uint8_t> m_read;
    };
    // What the header pass finds for a slot.
    struct SlotState
    {
        uint64_t m_lastWriteTime = 0;
        bool m_empty = true;
        bool m_corrupt = false;
        bool m_owned = true;
        // The header is there but could not be read.
        bool m_unread = false;
    };

    using ReportFunction = std::function<void(int32_t status)>;
    explicit SaveSlotFiles(ReportFunction report) : m_report(std::move(report)) { }

    // The registrations: a slot header per call (at most MaxSlots), a body file per call (at
    // most MaxBodyFiles); false past them, for a name of FileNameSize or more, or a buffer
    // shorter than the owner id. The Can forms say whether the call would take it.
    bool CanRegisterHeader(const char* name, const uint8_t* buffer, int32_t size) const;
    bool CanRegisterBody(const char* name, const uint8_t* buffer, int32_t size) const;
    bool RegisterHeader(const char* name, uint8_t* buffer, int32_t size);
    bool RegisterBody(const char* name, uint8_t* buffer, int32_t size);
    void Clear();
    int32_t GetHeaderCount() const { return m_headerCount; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    File& Header(int32_t slot) { return m_headers[slot]; }
    File& Body(int32_t index) { return m_bodies[index]; }
    // Every registered buffer into the copy a write takes.
    void TakeCopies();

    // "<base>/Voidrunners<slot + 1>"; false (path empty) without a base folder or when the
    // path would be longer than MaxPathLength.
    static bool MakeSlotFolderPath(int32_t slot, std::string& path);
    // The slot's folder; false after reporting 3 when there is none or a path of the slot
    // would be longer than MaxPathLength.
    bool SlotFolder(int32_t slot, std::string& folder);
    // "<folder>/<name>", with the temporary suffix when asked.
    static std::string Join(const std::string& folder, const char* name, bool temporary);
    // Whether a file or folder is there; an error other than a missing one counts as there, so
    // that opening it reports what is wrong.
    static bool Exists(const std::string& path);

    // The owner id of a user: the 64-bit id XORed with 0x5A17C3E98B2D4F61, rotated left by
    // 23 bits and stored little-endian. An ownership tag, not protection.
    static void EncodeOwnerId(uint64_t userId, uint8_t* out);
    static uint64_t DecodeOwnerId(const uint8_t* in);

    // The copies of the slot's header and of the bodies, written through temporaries and
    // renamed over the old files; the new header's last-write time into ticks.
    bool Write(int32_t slot, const std::string& folder, uint64_t& ticks);
    // Finishes or undoes the renames a broken write left in the slot folder.
    bool Recover(int32_t slot, const std::string& folder);
    void RemoveTemporaries(int32_t slot, const std::string& folder);
    // The bodies, then the header, then the folder.
    bool Remove(int32_t slot, const std::string& folder);

    // Reads a whole file into the buffer; the status of a failure (0 on success).
    int32_t ReadWholeFile(int32_t slot, const std::string& path, uint8_t* buffer, int32_t size, bool missingIsCorrupt);
    // Decodes and compares the owner id of a file: 1 match, 0 mismatch, -1 cannot be opened
    // or read (the file layer's last error says why), -2 shorter than the id.
    static int32_t TestOwner(const std::string& path, uint64_t userId);
    // The header pass of a slot whose folder is there: the owner ids of its files, then its
    // header read into the header's read copy.
    void ReadSlotState(int32_t slot, const std::string& folder, uint64_t userId, SlotState& state);

    // One stderr line for a failure of a slot's file; the status the last file error maps to
    // goes to the report.
    void ReportFileError(int32_t slot, const char* what, const std::string& path);

private:
    bool WriteTemporary(int32_t slot, const std::string& folder, const File& file);
    void OwnershipPass(int32_t slot, const std::string& folder, uint64_t userId, SlotState& state);
    void HeaderFilePass(int32_t slot, const std::string& folder, SlotState& state);

    ReportFunction m_report;
    int32_t m_bodyCount = 0;
    File m_bodies[MaxBodyFiles];
    int32_t m_headerCount = 0;
    File m_headers[MaxSlots];
};
