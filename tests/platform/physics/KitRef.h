/*
 * Gives the tests a move-only owner that calls RemoveReference once for an object it takes over
 * and never adds a reference of its own.
 */
#pragma once

#include <utility>

// Holds the creator's reference on a kit object and drops it at the end of the scope.
template <typename T> class KitRef {
public:
    KitRef() = default;
    explicit KitRef(T* object) : m_object(object) { }
    ~KitRef() { Reset(); }
    KitRef(KitRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    KitRef& operator=(KitRef&& other) noexcept
    {
        // Without this check, moving a KitRef onto itself would release the object in Reset and
        // leave null behind.
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    KitRef(const KitRef&) = delete;
    KitRef& operator=(const KitRef&) = delete;

    void Reset()
    {
        if (m_object != nullptr)
            m_object->RemoveReference();
        m_object = nullptr;
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
