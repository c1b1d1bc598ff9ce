#pragma once

// The options of "Shared_Game_Data\Options" applied to the services they set: the sound's mix
// groups, the renderer's display mode and the input layer's pointer and bindings. An option
// that is not there leaves its service as it was.
class OptionSettings {
public:
    // "MusicVolume", "SoundVolume" and "UIVolume" to the mix groups "MUSIC", "Ingame" and "UI".
    static void ApplyMixGroupVolumes();
    // The renderer changes the device and the window to the options' display mode at the
    // frame's end (or keeps the mode it had).
    static void ApplyVideoSettings();
    // "PointerSensitivity" to the mouse.
    static void ApplyInputSensitivity();
    // The pad bindings of "ControllerConfig" (1 without it).
    static void ApplyControllerConfiguration();
    // The keyboard, mouse and pad bindings of the control options for the window's mouse
    // buttons; reset writes the option defaults back first.
    static void ApplyMouseAndKeyboardBindings(bool reset);
};
