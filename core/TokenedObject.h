#pragma once

#include "core/ObjectToken.h"

#include <cstdint>

// A base for objects that scripts may keep while the engine frees or reuses them: a token of
// the object's own, made on first use and ended when the object goes (or is handed back to its
// pool, EndToken), so a kept reference reads as gone instead of reaching freed memory or the
// next user of the slot. A copy gets a token of its own. The token is of the given type and
// resolves to the Object (the class that derives from this base).
template <typename Object, ObjectType Type> class TokenedObjectOf {
public:
    // The object's live token, made now if it has none; 0 when the token table is full.
    uint32_t GetToken() const
    {
        if (m_token == 0)
            m_token =
                ObjectTokenTable::Instance().Acquire(Type, static_cast<Object*>(const_cast<TokenedObjectOf*>(this)));
        return m_token;
    }

    // Ends the current token: every reference made from it reads as gone from now on.
    void EndToken()
    {
        if (m_token != 0)
            ObjectTokenTable::Instance().Release(m_token);
        m_token = 0;
    }

protected:
    TokenedObjectOf() = default;
    TokenedObjectOf(const TokenedObjectOf&) { }
    TokenedObjectOf& operator=(const TokenedObjectOf&) { return *this; }
    ~TokenedObjectOf() { EndToken(); }

private:
    mutable uint32_t m_token = 0;
};

// The script objects' base: a token of ObjectType::ScriptObject that resolves to this base.
class TokenedObject : public TokenedObjectOf<TokenedObject, ObjectType::ScriptObject> {
protected:
    TokenedObject() = default;
};
