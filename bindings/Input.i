// The input manager: device counts, pads on and off, force effects, and the gesture and
// motion interface that answers with empty results.

%{
#include "input/InputConstants.h"
#include "input/InputManager.h"
#include "input/VIMotionSensorState.h"

namespace {

::VIForceEffect ToForceEffect(int32_t effect)
{
    return static_cast<::VIForceEffect>(effect);
}

int CollectImpulseData(lua_State* L)
{
    swig_lua_userdata* value = static_cast<swig_lua_userdata*>(lua_touserdata(L, 1));
    if (value != nullptr && value->own != 0) {
        DeleteScriptValue(static_cast<VIImpulseData*>(value->ptr));
        value->own = 0;
    }
    return 0;
}

// An impulse record owned by its script value: a bare value whose metatable only frees it.
void PushOwnedImpulseData(lua_State* L, VIImpulseData* data, swig_type_info* type)
{
    if (data == nullptr) {
        lua_pushnil(L);
        return;
    }
    SWIG_NewPointerObj(L, data, type, 1);
    if (luaL_newmetatable(L, "Engine.VIImpulseData")) {
        lua_pushcfunction(L, &CollectImpulseData);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
}

VIImpulseData* NewImpulseData()
{
    return NewScriptValue<VIImpulseData>();
}

} // namespace

// The device kind, input id and force effect reach the wrappers as records of their own
// that scripts cannot make: a number is refused where one is expected.
struct ScriptVIDevice
{
    int32_t m_value;
};
struct ScriptVIInput
{
    int32_t m_value;
};
struct ScriptVIForceEffect
{
    int32_t m_value;
};
#define VIDevice ScriptVIDevice
#define VIInput ScriptVIInput
#define VIForceEffect ScriptVIForceEffect
typedef int32_t GestureSource;
%}

class VIDevice;
class VIInput;
class VIForceEffect;
class VIMotionSensorState;
struct VIImpulseData;
%apply int { GestureSource };

%typemap(out) VIImpulseData* %{
    PushOwnedImpulseData(L, $1, $1_descriptor);
    SWIG_arg++;
%}

class InputManager {
public:
    ~InputManager();
    %extend {
        int GetNumAttachedDevices(VIDevice kind) { return $self->GetNumAttachedDevices(kind.m_value); }
        void EnableJoystickDevices(bool enable, int pad) { $self->EnableJoystickDevices(enable, pad); }
        void EnableJoystickDevices(bool enable) { $self->EnableJoystickDevices(enable, -1); }
        bool WasGesturePerformed(VIDevice device, int user, GestureSource source, char* gesture, float window,
                                 bool exact, int count)
        {
            (void)device, (void)user, (void)source, (void)gesture, (void)window, (void)exact, (void)count;
            return $self->WasGesturePerformed();
        }
        VIImpulseData* GetImpulses(VIDevice device, int user, GestureSource source, float window, bool a, bool b,
                                   bool c)
        {
            (void)device, (void)user, (void)source, (void)window, (void)a, (void)b, (void)c;
            return NewImpulseData();
        }
        VIImpulseData* GetImpulses(VIDevice device, int user, GestureSource source, float window, bool a, bool b)
        {
            (void)device, (void)user, (void)source, (void)window, (void)a, (void)b;
            return NewImpulseData();
        }
        VIImpulseData* GetImpulses(VIDevice device, int user, GestureSource source, float window, bool a)
        {
            (void)device, (void)user, (void)source, (void)window, (void)a;
            return NewImpulseData();
        }
        VIImpulseData* GetImpulses(VIDevice device, int user, GestureSource source, float window)
        {
            (void)device, (void)user, (void)source, (void)window;
            return NewImpulseData();
        }
        void DetectGestures(VIDevice device, int user, bool on)
        {
            (void)device, (void)user, (void)on;
            $self->DetectGestures();
        }
        VIMotionSensorState* GetMotionSensorState(VIDevice device, int user, VIInput input)
        {
            return &$self->GetMotionSensorState(device.m_value, user, input.m_value);
        }
        void SetMotionSensorParams(VIDevice device, int user, GestureSource source, float low, float high)
        {
            (void)device, (void)user, (void)source, (void)low, (void)high;
            $self->SetMotionSensorParams();
        }
        void SetMotionSensorParams(VIDevice device, int user, GestureSource source, float low)
        {
            (void)device, (void)user, (void)source, (void)low;
            $self->SetMotionSensorParams();
        }
        void SetMotionSensorParams(VIDevice device, int user, GestureSource source)
        {
            (void)device, (void)user, (void)source;
            $self->SetMotionSensorParams();
        }
        void InputProcessed(int value)
        {
            (void)value;
            $self->InputProcessed();
        }
        void StartForceEffect(VIDevice kind, int user, VIForceEffect effect, float strength, float duration)
        {
            $self->StartForceEffect(kind.m_value, user, ToForceEffect(effect.m_value), strength, duration);
        }
        void StopForceEffect(VIDevice kind, int user, VIForceEffect effect)
        {
            $self->StopForceEffect(kind.m_value, user, ToForceEffect(effect.m_value));
        }
    }
    void StopAllForceEffects();
    %extend {
        bool IsForceEffectRunning(VIDevice kind, int user, VIForceEffect effect)
        {
            return $self->IsForceEffectRunning(kind.m_value, user, ToForceEffect(effect.m_value));
        }
    }
};
