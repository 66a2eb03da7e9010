// SharedBytes: a read-only byte range that keeps its backing storage alive.
//
// The storage may be a memory-mapped file or an owned buffer; every range cut from it (Sub)
// shares the same owner, so an asset made from a bundle's bytes stays valid after the bundle is
// closed. The bytes never change.
//
// Thread-safety: immutable; copies may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kingdoms {

class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
      : owner_(std::move(owner)), bytes_(bytes) {}

  // Takes ownership of `bytes`.
  static SharedBytes FromVector(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    std::span<const std::uint8_t> view(owned->data(), owned->size());
    return SharedBytes(std::move(owned), view);
  }

  // REQUIRES: offset + size <= this->size().
  SharedBytes Sub(std::size_t offset, std::size_t size) const { return SharedBytes(owner_, bytes_.subspan(offset, size)); }

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace kingdoms
