// The address of a loaded asset's data. Scripts know it only as an opaque object: a value read
// from a member is a new script-owned copy (freed with the plain free when collected), and a
// parameter of the type takes such a userdata.

%{
#include "core/AssetReference.h"
%}

class AssetHandle;
