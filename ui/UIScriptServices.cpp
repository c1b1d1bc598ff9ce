#include "ui/UIScriptServices.h"

#include "ui/UIManager.h"

void UIScriptServices::EnableSoftLock(bool enable, const char* managerName, const char* typeName)
{
    GetUIManager().GetReticle()->EnableSoftLock(enable, managerName, typeName);
}
