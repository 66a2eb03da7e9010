// MultiKeyDictionary<K1, K2, V>: a map from K1 to maps from K2 to V, with two extra operations.
//
// It is itself such a map (every map operation applies). Indexing by a first key never fails:
// an unknown key gets a new empty inner map first. ContainsKey(key1, key2) looks without adding.
// Both levels are ordered by key, so iteration is in key order.
//
// Thread-safety: none; one owner at a time, like the map it is.
#pragma once

#include <map>

namespace kingdoms {

template <typename K1, typename K2, typename V>
class MultiKeyDictionary : public std::map<K1, std::map<K2, V>> {
 public:
  using Inner = std::map<K2, V>;
  using std::map<K1, Inner>::map;

  // True when an inner map exists under `key1` and holds `key2`; adds nothing.
  bool ContainsKey(const K1& key1, const K2& key2) const {
    const auto outer = this->find(key1);
    return outer != this->end() && outer->second.contains(key2);
  }
};

}  // namespace kingdoms
