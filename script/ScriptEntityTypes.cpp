#include "script/ScriptEntityTypes.h"

#include "script/LuaScriptEntity.h"
#include "script/ScriptEntity.h"
#include "script/TimeLineEntity.h"

int32_t ScriptEntityTypes::Catalogue()
{
    ScriptEntity::TypeDescriptor();
    LuaScriptEntity::TypeDescriptor();
    TimeLineEntity::TypeDescriptor();
    return 3;
}
