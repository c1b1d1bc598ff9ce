/*
 * Connects state machines to the script manager. A state's script object wraps one LuaObject,
 * which is created with the wrapper and released when the wrapper is destroyed. Method calls
 * arrive as a format string with variadic arguments and are turned into a typed list before they
 * go to the manager, while context and handler calls are passed straight on.
 */
#include "script/LuaStateScripting.h"

#include "engine/services/ServiceTable.h"
#include "script/LuaObject.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"

#include <cstdint>

namespace {

constexpr int32_t MaxArgs = 16;

class LuaStateScriptObject final : public StateScriptObject {
public:
    explicit LuaStateScriptObject(const char* className) { m_object.Create(className); }

    const char* GetName() const override { return m_object.GetName(); }

    // Reads the arguments by format ("f" arrives promoted to double) into typed values.
    bool CallMethod(const char* function, const char* format, va_list args) override
    {
        ScriptArg list[MaxArgs + 1];
        int32_t count = 0;
        bool results = false;
        // Letters before '>' take values and letters behind it take pointers for results. For
        // "di>f" the loop reads a double, an int and then a float*, which gives count 3.
        for (const char* c = format != nullptr ? format : ""; *c != '\0'; ++c) {
            if (*c == '>') {
                results = true;
                continue;
            }
            // The test comes before the argument is read, so a seventeenth letter fails the call
            // with the script function not yet run.
            if (count >= MaxArgs)
                return false;
            if (!results) {
                if (*c == 'd' || *c == 'f')
                    list[count++] = ScriptArg(va_arg(args, double));
                else if (*c == 'i')
                    list[count++] = ScriptArg(static_cast<int32_t>(va_arg(args, int)));
                else if (*c == 's')
                    list[count++] = ScriptArg(va_arg(args, const char*));
                else
                    return false;
            } else if (*c == 'd') {
                list[count++] = ScriptArg(va_arg(args, double*));
            } else if (*c == 'f') {
                list[count++] = ScriptArg(va_arg(args, float*));
            } else if (*c == 'i') {
                list[count++] = ScriptArg(va_arg(args, int32_t*));
            }
        }
        return ScriptManager::Instance().CallObjectFunctionArgs(&m_object, function, format, list, count);
    }

    LuaObject& GetObject() { return m_object; }

private:
    LuaObject m_object;
};

} // namespace

LuaStateScripting& LuaStateScripting::Instance()
{
    return ServiceOf(&ServiceTable::m_luaStateScripting, []() -> LuaStateScripting& {
        static LuaStateScripting s_instance;
        return s_instance;
    });
}

void LuaStateScripting::LinkStateMachine(ObjectScript* owner, StateMachine* machine)
{
    if (owner != nullptr)
        owner->SetStateMachine(machine);
}

StateScriptObject* LuaStateScripting::CreateScriptObject(const char* scriptName)
{
    if (scriptName == nullptr)
        return nullptr;
    // The caller owns the result and hands it back to ReleaseScriptObject.
    return new LuaStateScriptObject(scriptName);
}

void LuaStateScripting::ReleaseScriptObject(StateScriptObject* object)
{
    delete object;
}

void LuaStateScripting::PushContext(ObjectScript* owner)
{
    ScriptManager::Instance().PushContext(owner);
}

void LuaStateScripting::PopContext()
{
    ScriptManager::Instance().PopContext();
}

void LuaStateScripting::UnregisterObjectEventHandlers(StateScriptObject* object)
{
    // The cast is valid only for objects that CreateScriptObject made; null is ignored.
    if (object != nullptr)
        ScriptManager::Instance().UnregisterObjectEventHandlers(
            &static_cast<LuaStateScriptObject*>(object)->GetObject());
}
