/*
 * Builds the wrappers' argument error messages and leaves each on top of the Lua stack for the
 * caller to raise. Count and type errors shorten the name through BindingShortName, while
 * conversion errors print it as given.
 */
#include "bindings/BindingErrors.h"

#include <cstring>

namespace {

// Wrappers whose messages keep the qualified name.
constexpr const char* QualifiedNames[] = {"EntityID::EntityID"};

} // namespace

const char* BindingShortName(const char* qualifiedName)
{
    for (const char* kept : QualifiedNames) {
        if (std::strcmp(kept, qualifiedName) == 0)
            return qualifiedName;
    }
    const char* shortName = qualifiedName;
    // Moves past each "::" in turn, so "A::B::C" ends at "C"; a name without one is returned
    // whole. The result points into the argument, not to a copy.
    for (const char* at = std::strstr(qualifiedName, "::"); at != nullptr; at = std::strstr(at + 2, "::"))
        shortName = at + 2;
    return shortName;
}

void BindingPushCountError(lua_State* state, const char* qualifiedName, int lowest, int highest)
{
    // lua_gettop is evaluated before the push, so the message itself is not counted.
    lua_pushfstring(state, "Error in %s expected %d..%d args, got %d", BindingShortName(qualifiedName), lowest, highest,
                    lua_gettop(state));
}

void BindingPushTypeError(lua_State* state, const char* qualifiedName, int position, const char* expected,
                          const char* actual)
{
    lua_pushfstring(state, "Error in %s (arg %d), expected '%s' got '%s'", BindingShortName(qualifiedName), position,
                    expected, actual);
}

void BindingPushConversionError(lua_State* state, const char* fullName, int position, const char* expected,
                                const char* actual)
{
    lua_pushfstring(state, "Error in %s (arg %d), expected '%s' got '%s'", fullName, position, expected, actual);
}
