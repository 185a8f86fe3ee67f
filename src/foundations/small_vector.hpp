// A vector of small trivially copyable values (identifiers) that keeps the
// first few in place: the one or two predecessors and successors of most
// states and transitions of a program graph then cost no allocation, and the
// vector itself takes 16 bytes instead of 24. Past the in-place capacity the
// values move to the heap and the capacity doubles, as a std::vector's would.
//
// It reads like a std::vector (iterators are pointers) and converts to and
// from one; it compares equal to a std::vector of the same values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tally {

template <class T>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // As many values as fit in the place of the heap pointer.
  static constexpr std::uint32_t kInPlace = sizeof(T*) >= sizeof(T) ? sizeof(T*) / sizeof(T) : 1;

  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() noexcept : heap_(nullptr) {}
  SmallVector(std::initializer_list<T> xs) : heap_(nullptr) { assign(xs.begin(), xs.size()); }
  SmallVector(const std::vector<T>& xs) : heap_(nullptr) { assign(xs.data(), xs.size()); }  // NOLINT: converts like a vector
  SmallVector(const SmallVector& o) : heap_(nullptr) { assign(o.data(), o.size()); }
  SmallVector(SmallVector&& o) noexcept : heap_(nullptr) { take(o); }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) {
      release();
      assign(o.data(), o.size());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~SmallVector() { release(); }

  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT: reads as a vector

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }

  T* data() noexcept { return on_heap() ? heap_ : local_; }
  const T* data() const noexcept { return on_heap() ? heap_ : local_; }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size_; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size_; }

  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("SmallVector::at");
    return data()[i];
  }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T& back() const noexcept { return data()[size_ - 1]; }

  void push_back(const T& x) {
    const T copy = x;  // x may live in this vector
    if (size_ == capacity_) grow(2 * static_cast<std::size_t>(capacity_));
    data()[size_++] = copy;
  }
  // Inserts x before `pos`; returns the position of x.
  T* insert(const T* pos, const T& x) {
    const std::size_t at = static_cast<std::size_t>(pos - data());
    const T copy = x;
    if (size_ == capacity_) grow(2 * static_cast<std::size_t>(capacity_));
    T* d = data();
    std::memmove(static_cast<void*>(d + at + 1), static_cast<const void*>(d + at), (size_ - at) * sizeof(T));
    d[at] = copy;
    ++size_;
    return d + at;
  }
  T* erase(const T* pos) {
    const std::size_t at = static_cast<std::size_t>(pos - data());
    T* d = data();
    std::memmove(static_cast<void*>(d + at), static_cast<const void*>(d + at + 1), (size_ - at - 1) * sizeof(T));
    --size_;
    return d + at;
  }
  void clear() noexcept { size_ = 0; }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SmallVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool on_heap() const noexcept { return capacity_ > kInPlace; }

  void assign(const T* xs, std::size_t n) {
    if (n > kInPlace) {
      heap_ = new T[n];
      capacity_ = static_cast<std::uint32_t>(n);
    }
    if (n > 0) std::memcpy(static_cast<void*>(data()), static_cast<const void*>(xs), n * sizeof(T));
    size_ = static_cast<std::uint32_t>(n);
  }
  void take(SmallVector& o) noexcept {
    size_ = o.size_;
    capacity_ = o.capacity_;
    if (o.on_heap()) {
      heap_ = o.heap_;
    } else {
      std::memcpy(static_cast<void*>(local_), static_cast<const void*>(o.local_), size_ * sizeof(T));
    }
    o.size_ = 0;
    o.capacity_ = kInPlace;
  }
  void release() noexcept {
    if (on_heap()) delete[] heap_;
    size_ = 0;
    capacity_ = kInPlace;
  }
  void grow(std::size_t n) {
    if (n > UINT32_MAX) throw std::length_error("SmallVector: too many values");
    T* fresh = new T[n];
    if (size_ > 0) std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(data()), size_ * sizeof(T));
    if (on_heap()) delete[] heap_;
    heap_ = fresh;
    capacity_ = static_cast<std::uint32_t>(n);
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
  union {
    T local_[kInPlace];
    T* heap_;
  };
};

}  // namespace tally
