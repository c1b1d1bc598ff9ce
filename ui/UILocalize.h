#pragma once

#include "core/Array.h"
#include "core/HashMap.h"
#include "engine/services/UIServices.h"

#include <cstdint>

// Expands "$(id)" tokens into wide display text. Ids are looked up among the user strings
// scripts add (exact ids) first, then in the loaded "Localize" tables in load order (ids
// without regard to case). Every expanded string is a new heap string the caller gives back
// with FreeString. Main thread only.
class UILocalize : public UILocalizeService {
public:
    // The process's localisation, built on first use.
    static UILocalize& Instance();

    // The expansion's work buffer: 2047 characters and the terminator.
    static constexpr int32_t MaxExpansion = 2047;
    // An id of this many characters or more is found nowhere.
    static constexpr int32_t MaxIdLength = 64;
    // A text whose expansion keeps producing tokens is expanded again at most this often.
    static constexpr int32_t MaxReexpansions = 8;
    // The longest narrow text a script's AddUserString widens.
    static constexpr int32_t MaxUserText = 1023;

    UILocalize();
    ~UILocalize() override;
    UILocalize(const UILocalize&) = delete;
    UILocalize& operator=(const UILocalize&) = delete;

    void CreateTables() override;
    // Frees every handed-out string, removes the user strings and forgets the tables.
    void Clear() override;
    // Adds a loaded "Localize" asset (its handle) to the tables lookups search, unless it is
    // there already; RemoveTable takes it out again (the others keep their order).
    virtual void AddTable(void* localizeAsset);
    virtual void RemoveTable(void* localizeAsset);

    // A new wide string with every token expanded, or null when the text holds no "$("
    // followed later by ")" (also for null).
    char16_t* LocalizeString(const char* text);
    char16_t* LocalizeString(const char16_t* text);
    // The id's text (user string, else the first table that has it), or null.
    const char16_t* Exists(const char* id) const;
    // The wide id converted to UTF-8; one that does not convert within the id limit is not found.
    const char16_t* Exists(const char16_t* id) const;
    // Forgets and frees a handed-out string; any other pointer is ignored.
    void FreeString(const char16_t* text);
    void FreeAllStrings();
    // Adds or replaces a user string; false for a null id or text or when memory runs out.
    bool AddUserString(const char* id, const char16_t* text);
    // The script form: the narrow text widened, at most MaxUserText characters of it.
    bool AddUserString(const char* id, const char* text);
    void RemoveUserString(const char* id);
    void RemoveAllUserStrings();
    // Stores the current expansion of the id's token as the user string of that id.
    void CacheUserString(const char* id);

    int32_t GetTableCount() const { return m_tables.GetSize(); }
    int32_t GetReturnedCount() const { return m_returned.GetCount(); }
    // Whether the string is one LocalizeString handed out that nobody has freed yet.
    bool IsReturnedString(const char16_t* text) const { return text != nullptr && m_returned.Find(text) != nullptr; }

private:
    struct PointerTraits
    {
        static uint32_t Hash(const char16_t* key)
        {
            const auto bits = reinterpret_cast<uintptr_t>(key);
            return HashInt(static_cast<uint32_t>(bits ^ (bits >> 32)));
        }
        static bool Equal(const char16_t* a, const char16_t* b) { return a == b; }
    };

    void EnsureMaps();
    // Expands text into m_work[target]; false when it holds no token.
    template <typename Char> bool Expand(const Char* text, int32_t target);
    char16_t* Hand(const char16_t* text);

    HashMap<const char16_t*, bool, PointerTraits> m_returned;
    StringHashMap<char16_t*> m_userStrings;
    Array<void*> m_tables;
    char16_t m_work[2][MaxExpansion + 1] = {};
};

// Tests only: the localisation UILocalize::Instance() answers from now on (null for the
// built-in one).
void SetLocalizationTableForTests(UILocalize* tables);
