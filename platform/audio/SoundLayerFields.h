#pragma once

#include "platform/audio/SoundLayer.h"

namespace platform::audio {

// The plain setters and getters of channels and events: the call is logged and refused
// (ErrInvalidHandle) when the object does not admit it; a getter refuses a null pointer.
template <typename Object, typename Value> Result Write(Object& object, const char* call, Value& field, Value value)
{
    if (!object.Admit(call))
        return ErrInvalidHandle;
    field = value;
    return Ok;
}

template <typename Object, typename Value> Result Read(Object& object, const char* call, const Value& field, Value* out)
{
    if (!object.Admit(call))
        return ErrInvalidHandle;
    if (out == nullptr)
        return ErrInvalidParam;
    *out = field;
    return Ok;
}

} // namespace platform::audio
