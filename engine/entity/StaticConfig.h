#pragma once

#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"

#include <cstdint>

// Every static Registry value of the engine and game units, with its default. The values are
// bound all together on the first use of any of them (construct-on-first-use, so the order
// of static initialisers never matters), and the engine touches them when it is built, so
// they all exist before the first frame. Registry documents and the profile override them
// later through the same Registry values.
class StaticConfig {
public:
    enum ValueType : int32_t { TypeBool = 1, TypeFloat = 2, TypeInt = 3, TypeString = 6 };

    struct Definition
    {
        const char* m_keyPath;
        const char* m_valueName;
        ValueType m_type;
        union {
            bool m_bool;
            float m_float;
            int32_t m_int;
            const char* m_text;
        } m_default;
    };

    static constexpr int32_t ValueCount = 87;

    static constexpr const char* EngineKey = "Engine";
    static constexpr const char* OptionsKey = "Shared_Game_Data\\Options";
    static constexpr const char* StartupKey = "Startup";
    static constexpr const char* SceneManagerKey = "SceneManager";
    static constexpr const char* LuaVMKey = "LuaVM";
    static constexpr const char* RendererKey = "Renderer";

    // Binds every value that is not bound yet; returns the number of values.
    static int32_t BindAll();
    // Writes every default again (a binding always writes its default).
    static void BindDefaults();

    static const Definition& GetDefinition(int32_t index);
    static const RegistryHandle& Get(int32_t index);
    // The handle of a value of the table, or null for any other (key path, name).
    static const RegistryHandle* Find(const char* keyPath, const char* valueName);

    // "Engine": frame cap in frames per second (0 or less: no cap), and the largest dt.
    static const RegistryHandle& FPSLock();
    static const RegistryHandle& DeltaSecondsClamp();
    // "Shared_Game_Data\Options": the display mode the device is made with.
    static const RegistryHandle& ScreenWidth();
    static const RegistryHandle& ScreenHeight();
    static const RegistryHandle& RefreshRate();
    // "Shared_Game_Data\Options": the renderer's filtering and multisampling options.
    static const RegistryHandle& AnisotropicFiltering();
    static const RegistryHandle& AntiAliasing();
    // "Renderer": the depth pre-pass and the bounds drawing switches.
    static const RegistryHandle& ZPrePass();
    static const RegistryHandle& DrawBoundingBox();
    // "Startup": what the game loads first; IsGame is true when it runs from its game database.
    static const RegistryHandle& IsGame();
    static const RegistryHandle& Database();
    static const RegistryHandle& Level();
    static const RegistryHandle& Checkpoint();
    // "SceneManager".
    static const RegistryHandle& Paused();
    static const RegistryHandle& GlobalTimeScale();
    static const RegistryHandle& MaxOccluders();
    // "LuaVM": the script manager's collection step.
    static const RegistryHandle& RequestFullCollection();
    static const RegistryHandle& StepCount();
    static const RegistryHandle& StepSize();
    // "Camera": how near the camera fades a model out, and how long the fade takes.
    static const RegistryHandle& CollideFadeDistance();
    static const RegistryHandle& CollideFadeTime();
};
