// FNV-1a over bytes: tells one picture's fields, or one file's bytes, from another's.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gaugehost::serve {

class Digest {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ULL;
  }
  template <class T>
  void add(const T& field) {
    add(&field, sizeof field);
  }
  void add_text(const char* text) {
    const std::size_t size = text == nullptr ? 0 : std::strlen(text);
    add(size);
    add(text, size);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

}  // namespace gaugehost::serve
