#pragma once

#include "core/Thread.h"
#include "engine/services/GameServices.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Moves the settings buffer to and from "PRO-DATA.DAT" in the base folder: a read thread and
// a write thread for the game, and a synchronous read for the engine's start-up. A write goes
// to a temporary file that replaces the old one only once it is whole on the disk.
class ProfileDataJob : public ProfileWorkerService {
public:
    static constexpr const char* FileName = "PRO-DATA.DAT";
    // A damaged profile is set aside under its name with this ending.
    static constexpr const char* DamagedSuffix = ".damaged";
    // The file's path is refused past this length.
    static constexpr size_t MaxPathLength = 256;
    static constexpr int32_t BufferSize = 2048;
    // Operation status: busy, the last run read or wrote the file, the last run failed.
    static constexpr int32_t StatusBusy = 0;
    static constexpr int32_t StatusSucceeded = ReadSucceeded;
    static constexpr int32_t StatusFailed = ReadFailed;

    ProfileDataJob();
    // Joins both threads.
    ~ProfileDataJob() override;
    ProfileDataJob(const ProfileDataJob&) = delete;
    ProfileDataJob& operator=(const ProfileDataJob&) = delete;

    // The one job, made on first use.
    static ProfileDataJob& Instance();

    // The settings buffer the threads read and fill. Both threads are joined first, so null
    // may be given before the buffer goes.
    void SetBuffer(uint8_t* buffer, int32_t size);
    // The buffer given last, or null.
    const uint8_t* GetBuffer() const { return m_buffer; }
    // Copies the buffer as it is now and writes it on the write thread (after the previous
    // write and a load still filling the buffer have ended).
    void PerformSaveProfile();
    // Zeroes the buffer and fills it from the file on the read thread (after the previous
    // read has ended).
    void PerformLoadProfile();
    // The bytes at the buffer's start that hold profile data: what the last load read (0
    // while it runs or after a failure), or the whole buffer once MarkBufferFilled says so.
    int32_t GetBufferDataLength() const { return m_dataLength.load(); }
    // The buffer was filled in memory (its settings written into it).
    void MarkBufferFilled() { m_dataLength.store(m_size); }
    bool IsProfileOperationComplete() const { return m_busy.load() == 0; }
    // StatusBusy while a run is going, else StatusFailed when a load or a save asked for
    // since the job was last idle failed (StatusSucceeded before any).
    int32_t GetProfileOperationStatus() const;
    // Blocks until no run is going.
    void WaitUntilIdle() const;
    // Joins both threads.
    void Shutdown();

    // What a read found.
    enum class FileState {
        Read,
        Missing, // no profile yet
        Empty,
        Unreadable, // there but not readable: an open or a read failed
        Longer, // read, but the file holds more than size bytes
    };

    // The synchronous read: the buffer zeroed, then up to size bytes of the file. A file
    // shorter than size still counts (the rest stays zero); an empty, missing or unreadable
    // one is ReadFailed with the buffer all zero, after one stderr line naming the file.
    // bytesRead, when given, is what the file gave (0 on a failure).
    static int32_t ReadProfileFile(uint8_t* buffer, int32_t size, int32_t* bytesRead = nullptr,
                                   FileState* state = nullptr);
    // The game's read: ReadProfileFile, and then a file whose layout is not one the game
    // writes (or that is longer) is refused as damaged with one line, set aside beside the
    // new one under DamagedSuffix and read as no profile. A file that is there but could not
    // be read is kept as it is: no save replaces it for the rest of the run (said once).
    int32_t ReadCheckedProfile(uint8_t* buffer, int32_t size, int32_t& bytesRead);
    // The profile file is kept as it is for the rest of the run: saves write nothing.
    bool IsFileKept() const { return m_fileKept.load(); }
    // Writes size bytes as the whole file; false after one stderr line naming the file.
    static bool WriteProfileFile(const uint8_t* buffer, int32_t size);

    // ProfileWorkerService: the engine's start-up read.
    void RaiseBusyCount() override;
    void LowerBusyCount() override;
    void Join() override;
    int32_t ReadProfileDataFile(int32_t length, uint8_t* buffer, int32_t& bytesRead) override;
    bool WriteProfileDataFile(int32_t length, const uint8_t* buffer) override;

private:
    class Worker : public Thread {
    public:
        Worker(ProfileDataJob& job, bool write) : m_job(job), m_write(write) { }
        uint32_t Run() override;
        void RequestStop() override { }

        // This worker's last result.
        std::atomic<int32_t> m_result{StatusSucceeded};

    private:
        ProfileDataJob& m_job;
        bool m_write;
    };

    // Starts the worker after joining its previous run; on a failure to start, the run ends
    // at once as failed.
    void StartRun(Worker& worker, const char* name);
    // Before a run is asked for: an idle job forgets the results of its earlier runs.
    void BeginRun();
    void EndRun(Worker& worker, bool succeeded);

    Worker m_reader{*this, false};
    Worker m_writer{*this, true};
    std::atomic<int32_t> m_busy{0};

    std::atomic<int32_t> m_dataLength{0};
    std::atomic<bool> m_fileKept{false};
    uint8_t* m_buffer = nullptr;
    int32_t m_size = 0;
    // What the write thread writes: the buffer as it was when the save was asked for.
    uint8_t m_snapshot[BufferSize] = {};
    int32_t m_snapshotSize = 0;
};
