#pragma once

#include "platform/audio/SoundLayer.h"

namespace platform::audio {

// The sound layer heard through OpenAL Soft: a context asking for 512 mono sources (channels
// beyond the sources granted play virtually), no distance model of its own (the layer's
// roll-off sets each source's gain), reverb through EFX when the device has it. When no
// device opens, the layer runs silently on the monotonic clock.
EventSystem* CreateOpenAlEventSystem();

// The OpenAL source name of a channel of that layer, 0 while it plays virtually.
uint32_t GetOpenAlSource(Channel* channel);

} // namespace platform::audio
