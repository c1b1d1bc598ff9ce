/*
 * Passes the soft-lock call to UIManager's reticle, which must exist by then.
 */
#include "ui/UIScriptServices.h"

#include "ui/UIManager.h"

void UIScriptServices::EnableSoftLock(bool enable, const char* managerName, const char* typeName)
{
    UIManager::Instance().GetReticle()->EnableSoftLock(enable, managerName, typeName);
}
