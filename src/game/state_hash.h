// FNV-1a over the bytes of plain values: the digests that compare matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class StateHash {
 public:
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    AddBytes(bytes, sizeof(T));
  }
  // The length goes in first so that neighbouring texts can't run together: "ab", "c" and "a",
  // "bc" give different byte streams.
  void Add(const std::string& text) {
    Add(text.size());
    AddBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  template <class... T>
  void AddAll(const T&... values) {
    (Add(values), ...);
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void AddBytes(const unsigned char* bytes, std::size_t n) {
    // Each step builds on the hash so far, so the order of the Add calls matters as much as the
    // values.
    for (std::size_t i = 0; i < n; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
  }
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};
