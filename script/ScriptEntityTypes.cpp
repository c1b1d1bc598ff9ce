/*
 * Touches the TypeDescriptor of four script entity classes; the returned 4 is a literal to keep
 * equal to the calls.
 */
#include "script/ScriptEntityTypes.h"

#include "script/LuaScriptEntity.h"
#include "script/ScriptEntity.h"
#include "script/ScriptedAnimatedModelEntity.h"
#include "script/TimeLineEntity.h"

int32_t ScriptEntityTypes::Catalogue()
{
    ScriptEntity::TypeDescriptor();
    LuaScriptEntity::TypeDescriptor();
    TimeLineEntity::TypeDescriptor();
    ScriptedAnimatedModelEntity::TypeDescriptor();
    return 4;
}
