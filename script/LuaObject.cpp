#include "script/LuaObject.h"

#include "core/StringUtil.h"
#include "script/ScriptManager.h"

namespace {

int32_t g_nextInstance = 1;
char g_nameBuffer[LuaObject::NameSize];

} // namespace

void LuaObject::Create(const char* className)
{
    if (HasInstance())
        Release();
    if (className == nullptr)
        return;
    m_instanceNumber = g_nextInstance++;
    m_className = className;
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.RunScriptChunk(className, false);
    // The instance's name is a value handed to the class's New, never source text.
    char name[NameSize];
    StringCopy(name, GetName(), sizeof(name));
    scripts.CreateInstance(name, className, this);
    scripts.AddScriptReference(className);
    // The asset (and its name text) may go before the instance: keep the class entry's copy.
    if (const ScriptEntry* entry = scripts.FindScriptEntry(className))
        m_className = entry->m_name;
    scripts.CollectGarbage();
}

void LuaObject::Release()
{
    ScriptManager& scripts = ScriptManager::Instance();
    // Once the state is closed the class entries (and the name copies) are gone too.
    if (HasInstance() && scripts.GetState() != nullptr) {
        // Handlers of a released object would call a gone instance through a stale pointer.
        scripts.UnregisterObjectEventHandlers(this);
        scripts.ForgetObject(this);
        char name[NameSize];
        StringCopy(name, GetName(), sizeof(name));
        scripts.ClearGlobal(name);
        scripts.Lock();
        scripts.ReleaseScriptReference(m_className);
        scripts.Unlock();
    }
    m_instanceNumber = 0;
    m_className = nullptr;
}

const char* LuaObject::GetName() const
{
    if (!HasInstance()) {
        g_nameBuffer[0] = '\0';
        return g_nameBuffer;
    }
    FormatString(g_nameBuffer, sizeof(g_nameBuffer), "%s_%d", m_className, m_instanceNumber);
    return g_nameBuffer;
}

void LuaObject::ResetInstanceCounterForTests()
{
    g_nextInstance = 1;
}
