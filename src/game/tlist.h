// An owning list of game objects, kept in append order.
//
// Objects are stored by value in fixed-size chunks, so an object never moves while a
// walk is running and appending never invalidates a reference. Remove marks a slot dead;
// dead slots are squeezed out when no walk is running and they make up a large share of
// the list, which moves the survivors: hold no pointers into a list that removes objects.
//
// ForEach walks from head to tail and finds the next element before it handles the
// current one, so the current element may be removed. Elements appended during a walk are
// visited by it, except those appended while the last element is being handled. A handler
// that returns bool ends the walk by returning false.
//
// Stamp changes whenever the list may have changed: on every append, removal and clear,
// and on every access that hands out a modifiable element. No two lists ever share a
// stamp, so a cache built from a list (the star index) can tell whether it is still current.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

inline std::atomic<std::uint64_t> tlistStamps{0};

template <class T>
class TList {
 public:
  TList() = default;
  // A copy holds the live elements only, in order, and has a stamp of its own. Assigning
  // keeps the chunks already allocated, so a list copied into again and again (a saved
  // match) allocates only when it grows.
  TList(const TList& other) { *this = other; }
  TList& operator=(const TList& other) {
    if (this == &other) return *this;
    Touch();
    const size_t count = other.count_;
    while ((chunks_.size() << kChunkBits) < count) chunks_.push_back(std::make_unique<Chunk>());
    size_t out = 0;
    auto copy = [&](const T& item) { At(out++) = item; };
    Walk(other, copy);
    size_ = count_ = count;
    live_.assign(count, 1);
    return *this;
  }
  // Equal when the live elements are, in order.
  bool operator==(const TList& other) const {
    if (count_ != other.count_) return false;
    size_t i = NextLive(0), j = other.NextLive(0);
    for (; i < size_; i = NextLive(i + 1), j = other.NextLive(j + 1))
      if (!(At(i) == other.At(j))) return false;
    return true;
  }
  TList(TList&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        live_(std::move(other.live_)),
        size_(other.size_),
        count_(other.count_) {
    other.Clear();
  }
  TList& operator=(TList&& other) noexcept {
    if (this != &other) {
      chunks_ = std::move(other.chunks_), live_ = std::move(other.live_);
      size_ = other.size_, count_ = other.count_;
      other.Clear();
      Touch();
    }
    return *this;
  }

  std::uint64_t Stamp() const { return stamp_; }

  T& AddLast(T value) {
    Touch();
    size_t index = size_;
    if ((index >> kChunkBits) == chunks_.size()) chunks_.push_back(std::make_unique<Chunk>());
    T& slot = At(index);
    slot = std::move(value);
    live_.push_back(1);
    ++size_;
    ++count_;
    return slot;
  }

  // Removes the given object, which must be in this list; anything else is ignored.
  void Remove(const T& object) {
    size_t index;
    if (!IndexOf(&object, index) || !live_[index]) return;
    Touch();
    live_[index] = 0;
    --count_;
    if (walkers_ == 0) Compact();
  }

  T* First() {
    Touch();
    return const_cast<T*>(std::as_const(*this).First());
  }
  T* Last() {
    Touch();
    return const_cast<T*>(std::as_const(*this).Last());
  }
  const T* First() const {
    size_t i = NextLive(0);
    return i < size_ ? &At(i) : nullptr;
  }
  const T* Last() const {
    for (size_t i = size_; i-- > 0;)
      if (live_[i]) return &At(i);
    return nullptr;
  }
  size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }

  template <class F>
  void ForEach(F&& handle) {
    Touch();
    ++walkers_;
    struct Done {
      TList* list;
      ~Done() {
        if (--list->walkers_ == 0) list->Compact();
      }
    } done{this};
    Walk(*this, handle);
  }
  // A walk that reads only; slots others remove meanwhile are squeezed out by a later Remove.
  template <class F>
  void ForEach(F&& handle) const {
    ++walkers_;
    struct Done {
      const TList* list;
      ~Done() { --list->walkers_; }
    } done{this};
    Walk(*this, handle);
  }

  void Clear() {
    Touch();
    chunks_.clear();
    live_.clear();
    size_ = count_ = 0;
  }

 private:
  static constexpr size_t kChunkBits = 12;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;
  struct Chunk {
    T items[kChunkSize];
  };

  void Touch() { stamp_ = tlistStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

  T& At(size_t i) { return chunks_[i >> kChunkBits]->items[i & (kChunkSize - 1)]; }
  const T& At(size_t i) const { return chunks_[i >> kChunkBits]->items[i & (kChunkSize - 1)]; }

  template <class Self, class F>
  static void Walk(Self& self, F& handle) {
    size_t i = self.NextLive(0);
    while (i < self.size_) {
      size_t next = self.NextLive(i + 1);
      bool last = next >= self.size_;
      if constexpr (std::is_same_v<decltype(handle(self.At(i))), bool>) {
        if (!handle(self.At(i))) break;
      } else {
        handle(self.At(i));
      }
      if (last) break;
      i = self.NextLive(next);  // the next element may have been removed meanwhile
    }
  }

  size_t NextLive(size_t i) const {
    while (i < size_ && !live_[i]) ++i;
    return i;
  }

  bool IndexOf(const T* object, size_t& index) const {
    auto address = reinterpret_cast<std::uintptr_t>(object);
    for (size_t c = 0; c < chunks_.size(); ++c) {
      auto base = reinterpret_cast<std::uintptr_t>(chunks_[c]->items);
      if (address >= base && address < base + sizeof(Chunk)) {
        index = (c << kChunkBits) + (address - base) / sizeof(T);
        return index < size_;
      }
    }
    return false;
  }

  // Squeezes out dead slots once they are a quarter of the list, keeping order. Runs in
  // time proportional to the list, at most once per quarter-list of removals.
  void Compact() {
    size_t dead = size_ - count_;
    if (dead == 0 || dead * 4 < size_) return;
    size_t out = 0;
    for (size_t i = 0; i < size_; ++i) {
      if (!live_[i]) continue;
      if (out != i) At(out) = std::move(At(i));
      ++out;
    }
    size_ = count_ = out;
    live_.assign(size_, 1);
    chunks_.resize((size_ + kChunkSize - 1) >> kChunkBits);
  }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<std::uint8_t> live_;
  size_t size_ = 0;          // slots in use, live or dead
  size_t count_ = 0;         // live elements
  mutable int walkers_ = 0;  // walks running, read-only ones included
  std::uint64_t stamp_ = tlistStamps.fetch_add(1, std::memory_order_relaxed) + 1;
};
