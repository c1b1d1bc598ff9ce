/*
 * Provides a sound output that plays nothing and takes its behaviour from an optional
 * NullAudioControl. CreateNullEventSystem puts this output under the event layer and hands that
 * layer pointers to the control's log and start-failure flag. Streams are looked up by path among
 * the control's scripts, and each reads its script live. Without a control the output opens, runs
 * on the real clock and has no streams.
 */
#include "platform/audio/NullAudioSystem.h"

#include "platform/audio/SoundOutput.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace platform::audio {

namespace {

class NullStream final : public StreamData {
public:
    // Holds a reference, not a copy: streams of one path share a script, so later changes to it
    // show in all of them, and it must outlive them.
    explicit NullStream(NullStreamScript& script) : m_script(script) { }
    int32_t GetOpenState(bool* starving) override
    {
        if (starving != nullptr)
            *starving = m_script.m_starving;
        // Each call uses up one poll: with 2 set, the first two calls report loading and the third
        // gives m_openState.
        if (m_script.m_loadingPolls > 0) {
            --m_script.m_loadingPolls;
            return OpenStateLoading;
        }
        return m_script.m_openState;
    }
    double Seconds() override { return m_script.m_seconds; }
    uint16_t Channels() override { return m_script.m_channels; }

private:
    NullStreamScript& m_script;
};

class NullOutput final : public SoundOutput {
public:
    // The control is borrowed and may be null; otherwise it must outlive the output.
    explicit NullOutput(NullAudioControl* control) : m_control(control) { }

    bool Open() override { return m_control == nullptr || !m_control->m_failInit; }
    void Close() override { }
    double Now() override
    {
        if (m_control != nullptr)
            return m_control->m_clock;
        // Steady time does not jump when the system clock is set, but its start is arbitrary, so
        // only differences mean anything.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    uint32_t CreateBuffer(const PcmDesc& pcm) override
    {
        (void)pcm;
        // Every buffer gets the same number, so buffers cannot be told apart by it.
        return 0;
    }
    void DeleteBuffer(uint32_t buffer) override { (void)buffer; }
    uint32_t AcquireSource(uint32_t buffer, int32_t extraPlays) override
    {
        (void)buffer;
        (void)extraPlays;
        return 0;
    }
    void ReleaseSource(uint32_t source) override { (void)source; }
    StreamData* CreateStream(const char* path, uint32_t offset, uint32_t length, bool blocking) override
    {
        (void)offset;
        (void)length;
        if (m_control == nullptr || path == nullptr)
            return nullptr;
        // Only the path picks the script; offset and length play no part, so two ranges of one
        // file behave alike.
        auto found = m_control->m_streams.find(path);
        if (found == m_control->m_streams.end())
            return nullptr;
        if (blocking) {
            // The open has ended when a blocking create returns.
            found->second.m_loadingPolls = 0;
            // Only a blocking create reports a failed open by returning null; otherwise the stream
            // is made and GetOpenState tells of the error.
            if (found->second.m_openState == OpenStateError)
                return nullptr;
        }
        return new (std::nothrow) NullStream(found->second);
    }
    // This setter and the three after it discard their values, so nothing set here can be read
    // back from the output.
    void SetSource(uint32_t source, float gain, bool relative, const Vector3& position, bool paused) override
    {
        (void)source;
        (void)gain;
        (void)relative;
        (void)position;
        (void)paused;
    }
    void SetSend(uint32_t source, int32_t instance, float gain) override
    {
        (void)source;
        (void)instance;
        (void)gain;
    }
    void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) override
    {
        (void)position;
        (void)forward;
        (void)up;
    }
    void SetReverb(int32_t instance, const ReverbProperties& properties) override
    {
        (void)instance;
        (void)properties;
    }

private:
    NullAudioControl* m_control;
};

} // namespace

int32_t NullAudioControl::Count(const std::string& call) const
{
    // Counts log entries equal to call as whole strings; an entry that merely contains it does not
    // count.
    return static_cast<int32_t>(std::count(m_log.begin(), m_log.end(), call));
}

EventSystem* CreateNullEventSystem(NullAudioControl* control)
{
    auto* output = new (std::nothrow) NullOutput(control);
    if (output == nullptr)
        return nullptr;
    // Passes pointers into the control, not copies, or null for both when there is no control.
    return CreateLayer(output, control != nullptr ? &control->m_log : nullptr,
                       control != nullptr ? &control->m_failEventStart : nullptr);
}

} // namespace platform::audio
