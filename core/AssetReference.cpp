/*
 * Turns textual asset references into keys and resolves them through one registered lookup. The
 * type name after the last dot becomes an index, which is hashed together with the name before it.
 */
#include "core/AssetReference.h"

#include "core/StringHashNoCase.h"
#include "core/StringUtil.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t ReferenceBufferSize = 64;

// The position in this table is the type index that goes into asset keys, so reordering entries
// changes the keys.
const char* const AssetTypeNames[AssetTypeCount] = {
    "None",    "Anim",     "AnimTree", "Database", "Designer", "Font",    "Localize",
    "Lua",     "Material", "Model",    "Physics",  "Registry", "Scene",   "Shader",
    "SParams", "SMachine", "Texture",  "Wav",      "XML",      "PrtEmit", "PrtEff",
};

AssetKeyLookup* g_lookup = nullptr;

} // namespace

AssetKeyLookup* SetAssetKeyLookup(AssetKeyLookup* lookup)
{
    AssetKeyLookup* previous = g_lookup;
    g_lookup = lookup;
    return previous;
}

AssetKeyLookup* GetAssetKeyLookup()
{
    return g_lookup;
}

uint32_t AssetTypeFromName(const char* name)
{
    if (name == nullptr)
        return 0;
    for (uint32_t i = 0; i < AssetTypeCount; ++i) {
        if (strcasecmp(name, AssetTypeNames[i]) == 0)
            return i;
    }
    return 0;
}

uint32_t MakeAssetKey(uint32_t typeIndex, const char* name)
{
    return StringHashAddByte(static_cast<uint8_t>(typeIndex), StringHashNoCase(name));
}

AssetHandle FindAssetByReference(const char* reference)
{
    if (reference == nullptr || reference[0] == '\0')
        return nullptr;
    char text[ReferenceBufferSize];
    // Long text is cut before the dot is searched for, so the dot and type name must fit in the
    // first 63 characters.
    StringCopy(text, reference, sizeof(text));
    char* dot = std::strrchr(text, '.');
    if (dot == nullptr || g_lookup == nullptr)
        return nullptr;
    *dot = '\0';
    // "a.b.Texture" splits into the name "a.b" and type 16.
    return g_lookup->FindAssetByKey(MakeAssetKey(AssetTypeFromName(dot + 1), text));
}
