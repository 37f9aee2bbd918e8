// Hash map keyed by CCA_String, iterable MFC-style from a start position pair by pair. Not synchronised:
// guard it with the owner's lock. Positions stay valid until the entry they name is removed; adding entries
// may reorder iteration.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <zaz20/ca_list.h>
#include <zaz20/ca_string.h>

template <typename V>
class CCA_MapStringTo {
public:
    // Hash of a key (FNV-1a over its bytes).
    static uint32_t HashKey(const char* key) {
        uint32_t h = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key ? key : ""); *p; ++p)
            h = (h ^ *p) * 16777619u;
        return h;
    }
    // A prime table size suited to about count entries (at least 17).
    static uint32_t CalcHashTableSize(uint32_t count) {
        static const uint32_t primes[] = {17,     37,     79,      163,     331,    673,   1361,
                                          2729,   5471,   10949,   21911,   43853,  87719, 175447,
                                          350899, 701819, 1403641, 2807303, 5614657};
        for (uint32_t p : primes)
            if (p >= count + count / 4) return p;
        return primes[sizeof(primes) / sizeof(primes[0]) - 1];
    }

    explicit CCA_MapStringTo(uint32_t hashTableSize = 17) { map_.reserve(hashTableSize); }

    // Reserves room for about size entries.
    void InitHashTable(uint32_t size) { map_.reserve(size); }
    int GetCount() const { return static_cast<int>(map_.size()); }
    bool IsEmpty() const { return map_.empty(); }

    // Copies the value of key into value; false (value untouched) when absent.
    bool Lookup(const char* key, V& value) const {
        auto it = map_.find(CCA_String(key));
        if (it == map_.end()) return false;
        value = it->second;
        return true;
    }
    // Pointer to the stored value of key (borrowed); null when absent.
    V* Find(const char* key) {
        auto it = map_.find(CCA_String(key));
        return it == map_.end() ? nullptr : &it->second;
    }
    // Sets key to value, adding the entry when absent.
    void SetAt(const char* key, const V& value) { map_[CCA_String(key)] = value; }
    // The value of key, default-inserted when absent.
    V& operator[](const char* key) { return map_[CCA_String(key)]; }
    // Removes key; false when absent.
    bool RemoveKey(const char* key) { return map_.erase(CCA_String(key)) > 0; }
    void RemoveAll() { map_.clear(); }

    // First position; null when empty.
    CA_POSITION GetStartPosition() const { return map_.empty() ? nullptr : ToPosition(&*map_.begin()); }
    // Copies the entry at pos into key and value and moves pos to the next entry (null after the last).
    void GetNextAssoc(CA_POSITION& pos, CCA_String& key, V& value) const {
        const Entry* entry = static_cast<const Entry*>(pos);
        key = entry->first;
        value = entry->second;
        auto it = map_.find(entry->first);
        ++it;
        pos = it == map_.end() ? nullptr : ToPosition(&*it);
    }

private:
    struct Hasher {
        size_t operator()(const CCA_String& key) const { return HashKey(key.c_str()); }
    };
    using Map = std::unordered_map<CCA_String, V, Hasher>;
    using Entry = typename Map::value_type;
    static CA_POSITION ToPosition(const Entry* entry) { return const_cast<Entry*>(entry); }

    Map map_;
};

// The two map shapes the system uses.
template <typename V>
using CCA_MapStringToPtr = CCA_MapStringTo<V*>;
using CCA_MapStringToString = CCA_MapStringTo<CCA_String>;
