// Global functions: raw input queries and colours, and camera switches.

%{
#include "script/ScriptCamera.h"
#include "script/ScriptGlobalsInput.h"

namespace EngineCommands {

// The four low bytes as one signed 32-bit colour.
int MakeARGB(int alpha, int red, int green, int blue)
{
    const uint32_t argb = (static_cast<uint32_t>(alpha) & 0xFFu) << 24 | (static_cast<uint32_t>(red) & 0xFFu) << 16 |
        (static_cast<uint32_t>(green) & 0xFFu) << 8 | (static_cast<uint32_t>(blue) & 0xFFu);
    return static_cast<int>(argb);
}

void SetTimeScale(float scale)
{
    (void)scale;
}

char const* GetInput(int user)
{
    return ScriptGlobals::GetInput(user);
}

// A nil vector is not written.
bool GetScreenPointerPosition(char const* action, Player* player, Vector* out)
{
    if (action == nullptr)
        return false;
    Vector ignored;
    return ScriptGlobals::GetScreenPointerPosition(action, player, out != nullptr ? *out : ignored);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move, bool flag, Matrix const* matrix)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, secondTime, thirdTime, move, flag, matrix);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move, bool flag)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, secondTime, thirdTime, move, flag, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, secondTime, thirdTime, move, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, secondTime, thirdTime, false, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, secondTime, -1.0f, false, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, secondBlend, 0.0f, -1.0f, false, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, firstTime, CameraBlendNone, 0.0f, -1.0f, false, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, firstBlend, 0.0f, CameraBlendNone, 0.0f, -1.0f, false, true, nullptr);
}

void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target)
{
    ScriptGlobals::DoCameraCut(camera, entityName, target, CameraBlendNone, 0.0f, CameraBlendNone, 0.0f, -1.0f, false, true, nullptr);
}

void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType, float blendTime, bool flag)
{
    ScriptGlobals::EnableCombatCamera(enable, camera, target, blendType, blendTime, flag);
}

void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType, float blendTime)
{
    ScriptGlobals::EnableCombatCamera(enable, camera, target, blendType, blendTime, true);
}

void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType)
{
    ScriptGlobals::EnableCombatCamera(enable, camera, target, blendType, 0.0f, true);
}

void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target)
{
    ScriptGlobals::EnableCombatCamera(enable, camera, target, CameraBlendNone, 0.0f, true);
}

void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime, bool flag)
{
    ScriptGlobals::EnableCombatCamera2(enable, camera, first, second, blendType, blendTime, flag);
}

void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime)
{
    ScriptGlobals::EnableCombatCamera2(enable, camera, first, second, blendType, blendTime, true);
}

void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType)
{
    ScriptGlobals::EnableCombatCamera2(enable, camera, first, second, blendType, 0.0f, true);
}

void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second)
{
    ScriptGlobals::EnableCombatCamera2(enable, camera, first, second, CameraBlendNone, 0.0f, true);
}

void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime, bool flag)
{
    ScriptGlobals::EnableClimbCamera(enable, camera, first, second, blendType, blendTime, flag);
}

void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime)
{
    ScriptGlobals::EnableClimbCamera(enable, camera, first, second, blendType, blendTime, true);
}

void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType)
{
    ScriptGlobals::EnableClimbCamera(enable, camera, first, second, blendType, 0.0f, true);
}

void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second)
{
    ScriptGlobals::EnableClimbCamera(enable, camera, first, second, CameraBlendNone, 0.0f, true);
}

void EnableRegionCamera(bool enable, EntityHandle* camera, EntityHandle* region, CameraBlendType blendType, float blendTime, bool flag)
{
    ScriptGlobals::EnableRegionCamera(enable, camera, region, blendType, blendTime, flag);
}

} // namespace EngineCommands
%}

// The blend types reach the wrappers as numbers; the constants are BlendType_*.
enum CameraBlendType { };

namespace EngineCommands {
int MakeARGB(int alpha, int red, int green, int blue);
void SetTimeScale(float scale);
char const* GetInput(int user);
bool GetScreenPointerPosition(char const* action, Player* player, Vector* out);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move, bool flag, Matrix const* matrix);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move, bool flag);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime, bool move);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime, float thirdTime);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend, float secondTime);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime, CameraBlendType secondBlend);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend, float firstTime);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target, CameraBlendType firstBlend);
void DoCameraCut(EntityHandle* camera, char const* entityName, EntityHandle* target);
void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType, float blendTime, bool flag);
void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType, float blendTime);
void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target, CameraBlendType blendType);
void EnableCombatCamera(bool enable, EntityHandle* camera, EntityHandle* target);
void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime, bool flag);
void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime);
void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType);
void EnableCombatCamera2(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second);
void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime, bool flag);
void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType, float blendTime);
void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second, CameraBlendType blendType);
void EnableClimbCamera(bool enable, EntityHandle* camera, EntityHandle* first, EntityHandle* second);
void EnableRegionCamera(bool enable, EntityHandle* camera, EntityHandle* region, CameraBlendType blendType, float blendTime, bool flag);
}
