#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A native thread that is created suspended and runs its entry once resumed.
// Priority and ideal processor are hints: Linux may refuse either without harm.
class OsThread {
public:
    using Entry = uint32_t (*)(void* param);

    OsThread() = default;
    ~OsThread();
    OsThread(const OsThread&) = delete;
    OsThread& operator=(const OsThread&) = delete;

    // Creates the thread held at its start gate; a stack size of 0 takes the default.
    // Returns false when the system refuses the thread.
    bool Create(Entry entry, void* param, size_t stackSize);
    // Priority in the range -2 (lowest) to 2 (highest), 0 normal; a best-effort hint.
    bool SetPriority(int priority);
    // The processor the thread would prefer. Linux has no such hint, and pinning would make
    // threads that ask for the same processor share it, so the affinity is left alone.
    // False for a negative processor or one the machine does not have.
    bool SetIdealProcessor(int processor);
    // The name tools show for the thread (its first 15 bytes), held or running; false when not
    // created.
    bool SetName(const char* name);
    // Lets a created thread run its entry.
    void Resume();
    // Waits for the thread to end and gives its exit code; false when not created.
    bool Join(uint32_t* exitCode);
    bool IsCreated() const { return m_state != nullptr; }
    // Kernel id of the created thread, waiting for the thread to have started; 0 when not created.
    uint32_t GetId() const;

    struct State;

    // Id of the calling thread (the kernel thread id).
    static uint32_t CurrentThreadId();
    // Number of processors the machine has online.
    static int ProcessorCount();

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
