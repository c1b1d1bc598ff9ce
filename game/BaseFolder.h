#pragma once

#include <cstddef>
#include <string>

// The folder the user's profile and save slots live in: the store platform's user data folder,
// or without a store platform $XDG_DATA_HOME/Voidrunners, else $HOME/.local/share/Voidrunners.
// Returned without a trailing '/'; empty when none is known. A store that could not give its
// folder gives none: nothing is saved where the next start would not look. Nothing is made.
std::string GetBaseFolder();

// A store platform is there but gave no folder (it said why as it started): saving is off.
bool IsSavingOff();

// <base folder>/<name> (a '\' in the name becomes '/'). False, with path empty, when there is
// no base folder or the path would be longer than maxLength characters: a long path is
// refused, never cut, since a cut one can name another file.
bool MakeBaseFolderPath(const char* name, size_t maxLength, std::string& path);
