#pragma once

#include "core/ContainerHeap.h"
#include "core/HashInt.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/NodePool.h"
#include "core/StringHash.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <new>

// Chained hash map with pooled nodes. Before an insertion the bucket count doubles when
// count / buckets exceeds the load factor; a growth hint below 1 fixes the bucket count.
// Traits give `static uint32_t Hash(const Key&)` and `static bool Equal(const Key&, const Key&)`.
// A text key is stored as the pointer: the map does not copy texts.
template <typename Key, typename Value, typename Traits> class HashMap {
public:
    HashMap() = default;
    HashMap(int32_t bucketCount, int32_t growthHint, float loadFactor = 1.0f)
    {
        Init(bucketCount, growthHint, loadFactor);
    }
    ~HashMap() { FreeBuckets(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    void Init(int32_t bucketCount, int32_t growthHint, float loadFactor = 1.0f)
    {
        FreeBuckets();
        m_heapId = CurrentHeapId();
        HeapScope scope(static_cast<int>(m_heapId));
        const int32_t buckets = RoundUpToPowerOfTwo(bucketCount);
        m_buckets = static_cast<Node**>(MemAlloc(static_cast<size_t>(buckets) * sizeof(Node*)));
        if (m_buckets == nullptr) {
            m_heapId = NamedHeapManager::NoHeapId;
            return;
        }
        std::memset(static_cast<void*>(m_buckets), 0, static_cast<size_t>(buckets) * sizeof(Node*));
        m_bucketCount = buckets;
        m_count = 0;
        m_growthHint = growthHint;
        m_pool.Init(buckets <= 32 ? 16 : 32, growthHint <= 32 ? 16 : 32);
        m_loadFactor = growthHint < 1 ? FLT_MAX : loadFactor;
        ResetIterator();
    }

    // Replaces the value of an equal key or inserts; returns the stored value's slot, or null
    // when the map is not initialised or no node could be had. Slots stay put until removal.
    Value* Set(const Key& key, const Value& value)
    {
        if (m_buckets == nullptr)
            return nullptr;
        if (m_loadFactor < static_cast<float>(m_count) / static_cast<float>(m_bucketCount))
            Rehash(m_bucketCount * 2);
        const uint32_t h = Traits::Hash(key);
        Node*& head = m_buckets[h & static_cast<uint32_t>(m_bucketCount - 1)];
        for (Node* node = head; node != nullptr; node = node->next) {
            if (node->hash == h && Traits::Equal(node->key, key)) {
                node->value = value;
                return &node->value;
            }
        }
        HeapScope scope(static_cast<int>(m_heapId));
        Node* node = m_pool.Alloc();
        if (node == nullptr)
            return nullptr;
        new (node) Node{key, value, h, head};
        head = node;
        ++m_count;
        return &node->value;
    }

    // The value slot of the key, or null.
    Value* Find(const Key& key) const
    {
        Node* node = FindNode(key);
        return node != nullptr ? &node->value : nullptr;
    }

    Value Find(const Key& key, const Value& fallback) const
    {
        Node* node = FindNode(key);
        return node != nullptr ? node->value : fallback;
    }

    // True when found and removed; the stored key and value go to the optional outputs.
    bool Remove(const Key& key, Key* outKey = nullptr, Value* outValue = nullptr)
    {
        if (m_buckets == nullptr)
            return false;
        const uint32_t h = Traits::Hash(key);
        Node** link = &m_buckets[h & static_cast<uint32_t>(m_bucketCount - 1)];
        for (; *link != nullptr; link = &(*link)->next) {
            Node* node = *link;
            if (node->hash != h || !Traits::Equal(node->key, key))
                continue;
            *link = node->next;
            if (m_iterNode == node)
                m_iterNode = node->next;
            if (outKey != nullptr)
                *outKey = node->key;
            if (outValue != nullptr)
                *outValue = node->value;
            node->~Node();
            m_pool.Free(node);
            --m_count;
            return true;
        }
        return false;
    }

    void ResetIterator()
    {
        m_iterNode = nullptr;
        m_iterBucket = -1;
    }

    // The next entry: buckets ascending, each chain from its head. False at the end.
    // Removing the entry due next (or any other) keeps the walk valid.
    bool Next(Key* outKey, Value* outValue)
    {
        while (m_iterNode == nullptr) {
            if (m_buckets == nullptr || m_iterBucket >= m_bucketCount - 1)
                return false;
            m_iterNode = m_buckets[++m_iterBucket];
        }
        Node* node = m_iterNode;
        m_iterNode = node->next;
        if (outKey != nullptr)
            *outKey = node->key;
        if (outValue != nullptr)
            *outValue = node->value;
        return true;
    }

    // Every entry back to the pool; buckets and pool blocks are kept.
    void RemoveAll()
    {
        for (int32_t b = 0; b < m_bucketCount; ++b) {
            for (Node* node = m_buckets[b]; node != nullptr;) {
                Node* next = node->next;
                node->~Node();
                m_pool.Free(node);
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        m_count = 0;
        ResetIterator();
    }
    void Clear() { RemoveAll(); }

    // Frees the buckets and every pool block; the map must be initialised again before use.
    void FreeBuckets()
    {
        if (m_buckets != nullptr) {
            for (int32_t b = 0; b < m_bucketCount; ++b) {
                for (Node* node = m_buckets[b]; node != nullptr;) {
                    Node* next = node->next;
                    node->~Node();
                    node = next;
                }
            }
            MemFree(m_buckets);
        }
        m_pool.FreeAll();
        m_buckets = nullptr;
        m_count = m_bucketCount = m_growthHint = 0;
        m_loadFactor = 0.0f;
        m_heapId = NamedHeapManager::NoHeapId;
        ResetIterator();
    }

    int32_t GetCount() const { return m_count; }
    int32_t GetBucketCount() const { return m_bucketCount; }
    float GetLoadFactor() const { return m_loadFactor; }
    uint8_t GetHeapId() const { return m_heapId; }

    // A positive n that is a power of two stays; otherwise the next power of two.
    static int32_t RoundUpToPowerOfTwo(int32_t n)
    {
        if (n <= 1)
            return 1;
        uint32_t v = static_cast<uint32_t>(n) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return static_cast<int32_t>(v + 1);
    }

private:
    struct Node
    {
        Key key;
        Value value;
        uint32_t hash;
        Node* next;
    };

    Node* FindNode(const Key& key) const
    {
        if (m_buckets == nullptr)
            return nullptr;
        const uint32_t h = Traits::Hash(key);
        for (Node* node = m_buckets[h & static_cast<uint32_t>(m_bucketCount - 1)]; node != nullptr; node = node->next)
            if (node->hash == h && Traits::Equal(node->key, key))
                return node;
        return nullptr;
    }

    void Rehash(int32_t n)
    {
        HeapScope scope(static_cast<int>(m_heapId));
        auto* buckets = static_cast<Node**>(MemAlloc(static_cast<size_t>(n) * sizeof(Node*)));
        if (buckets == nullptr)
            return;
        std::memset(static_cast<void*>(buckets), 0, static_cast<size_t>(n) * sizeof(Node*));
        for (int32_t b = 0; b < m_bucketCount; ++b) {
            for (Node* node = m_buckets[b]; node != nullptr;) {
                Node* next = node->next;
                Node*& head = buckets[node->hash % static_cast<uint32_t>(n)];
                node->next = head;
                head = node;
                node = next;
            }
        }
        MemFree(m_buckets);
        m_buckets = buckets;
        m_bucketCount = n;
    }

    NodePool<Node> m_pool;
    Node** m_buckets = nullptr;
    int32_t m_count = 0;
    int32_t m_bucketCount = 0;
    int32_t m_growthHint = 0;
    float m_loadFactor = 0.0f;
    Node* m_iterNode = nullptr;
    int32_t m_iterBucket = -1;
    uint8_t m_heapId = NamedHeapManager::NoHeapId;
};

template <typename KeyType> struct IntKeyTraits
{
    static uint32_t Hash(KeyType key) { return HashInt(key); }
    static bool Equal(KeyType a, KeyType b) { return a == b; }
};

struct StringKeyTraits
{
    static uint32_t Hash(const char* key) { return StringHash(key); }
    static bool Equal(const char* a, const char* b) { return StringEquals(a, b); }
};

// Keyed by a 32-bit integer through Wang's hash (its unsigned or signed form by key type).
template <typename Value, typename KeyType = uint32_t>
using IntHashMap = HashMap<KeyType, Value, IntKeyTraits<KeyType>>;

// Keyed by text through StringHash and byte-wise equality.
template <typename Value> using StringHashMap = HashMap<const char*, Value, StringKeyTraits>;
