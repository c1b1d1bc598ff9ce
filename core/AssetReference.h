#pragma once

#include <cstdint>

// The address of a loaded asset's CPU data; null for none.
using AssetHandle = void*;

// Number of asset types; type indices run from 0 ("None") to AssetTypeCount - 1.
constexpr uint32_t AssetTypeCount = 21;

// The asset database as asset references see it. The database registers itself with
// SetAssetKeyLookup once it exists; without one every reference resolves to null.
class AssetKeyLookup {
public:
    virtual ~AssetKeyLookup() = default;
    // The asset of the key, or null.
    virtual AssetHandle FindAssetByKey(uint32_t key) = 0;
};

// Registers the lookup used by FindAssetByReference (null removes it). Returns the one it replaces.
AssetKeyLookup* SetAssetKeyLookup(AssetKeyLookup* lookup);
AssetKeyLookup* GetAssetKeyLookup();

// The index of an asset type name, compared without regard to case; 0 ("None") for an
// unknown name or null.
uint32_t AssetTypeFromName(const char* name);

// The key of an asset: StringHashAddByte(type index, StringHashNoCase(name)).
uint32_t MakeAssetKey(uint32_t typeIndex, const char* name);

// Resolves "name.TypeName" (at most 63 characters are used; split at the last dot) through
// the registered lookup. Null for null or empty text, text without a dot, or no such asset.
AssetHandle FindAssetByReference(const char* reference);
