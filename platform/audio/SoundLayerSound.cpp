/*
 * Implements banks and their sub-sounds with one class, told apart by whether m_bank is null. A
 * bank owns its sub-sounds and any stream, and is listed in the system; a sub-sound is what
 * actually plays and is freed only with its bank.
 */
#include "platform/audio/SoundLayerSound.h"
#include "platform/audio/SoundLayerSystem.h"

namespace platform::audio {

// --- sounds

LayerSound::~LayerSound()
{
    // Channels playing this sound must end before its buffer is deleted.
    m_system.ForgetSound(this);
    if (m_buffer != 0)
        m_system.m_output->DeleteBuffer(m_buffer);
    if (m_bank == nullptr) {
        // Sub-sounds are destroyed explicitly here so that their channels have ended before the
        // stream they play is destroyed.
        m_subSounds.clear();
        if (m_stream != nullptr)
            m_system.m_output->DestroyStream(m_stream);
        auto& sounds = m_system.m_sounds;
        sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
    }
}

Result LayerSound::getNumSubSounds(int32_t* count)
{
    m_system.Log("Sound::getNumSubSounds");
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_subSounds.size());
    return Ok;
}

Result LayerSound::getSubSound(int32_t index, Sound** sub)
{
    m_system.Log("Sound::getSubSound");
    if (sub == nullptr)
        return ErrInvalidParam;
    *sub = index >= 0 && index < static_cast<int32_t>(m_subSounds.size()) ? m_subSounds[index].get() : nullptr;
    return *sub != nullptr ? Ok : ErrInvalidParam;
}

Result LayerSound::setMode(uint32_t mode)
{
    // A channel copies the mode when it starts, so a change affects later plays and not the ones
    // running.
    m_system.Log("Sound::setMode");
    m_mode = mode;
    return Ok;
}

// Fractions are cut off: 2.5 seconds gives 2500. Zero, negative and NaN lengths give 0, and a
// stream's sub-sound reports 0 until StreamPlayable has copied its length.
Result LayerSound::getLength(uint32_t* milliseconds)
{
    if (milliseconds == nullptr)
        return ErrInvalidParam;
    // The length comes from the file: a damaged one can claim any number of seconds.
    const double length = m_seconds * 1000.0;
    *milliseconds = length > 0.0 ? (length < 4294967295.0 ? static_cast<uint32_t>(length) : UINT32_MAX) : 0;
    return Ok;
}

Result LayerSound::getOpenState(int32_t* state, bool* starving)
{
    m_system.Log("Sound::getOpenState");
    // Sounds without a stream are held in memory and so count as ready at once.
    const int32_t current = m_stream != nullptr ? m_stream->GetOpenState(starving) : OpenStateReady;
    if (m_stream == nullptr && starving != nullptr)
        *starving = false;
    if (state != nullptr)
        *state = current;
    return current == OpenStateError ? ErrFileNotFound : Ok;
}

Result LayerSound::release()
{
    m_system.Log("Sound::release");
    // Releasing a sub-sound does nothing, because its bank's unique_ptr owns it.
    if (m_bank == nullptr)
        delete this;
    return Ok;
}

} // namespace platform::audio
