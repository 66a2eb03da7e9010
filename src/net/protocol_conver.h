// ProtocolConver: single values between their C++ form and their big-endian wire bytes.
//
// Every getter reads at pOffset, advances pOffset by the bytes it consumed and returns true; when
// the bytes that remain are too few it returns false and leaves pOffset and the value unchanged,
// so no read ever goes past the end of pBytes. Every setter writes at pOffset and advances it,
// or returns false with nothing written when the value does not fit. Multi-byte numbers are
// big-endian on the wire whatever the host order; floating point is IEEE 754.
//
// Thread-safety: stateless; any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace kingdoms {

class ProtocolConver {
 public:
  template <typename T>
  static bool GetNumber(std::span<const std::uint8_t> pBytes, std::size_t& pOffset, T& pValue) {
    static_assert(std::is_arithmetic_v<T>);
    if (pOffset > pBytes.size() || pBytes.size() - pOffset < sizeof(T)) return false;
    UnsignedOfSize<sizeof(T)> bits;
    std::memcpy(&bits, pBytes.data() + pOffset, sizeof(T));
    pValue = std::bit_cast<T>(FromWire(bits));
    pOffset += sizeof(T);
    return true;
  }

  template <typename T>
  static bool SetNumber(std::span<std::uint8_t> pBytes, std::size_t& pOffset, T pValue) {
    static_assert(std::is_arithmetic_v<T>);
    if (pOffset > pBytes.size() || pBytes.size() - pOffset < sizeof(T)) return false;
    const auto bits = FromWire(std::bit_cast<UnsignedOfSize<sizeof(T)>>(pValue));
    std::memcpy(pBytes.data() + pOffset, &bits, sizeof(T));
    pOffset += sizeof(T);
    return true;
  }

  static bool GetUInt8(std::span<const std::uint8_t> b, std::size_t& o, std::uint8_t& v) { return GetNumber(b, o, v); }
  static bool GetInt8(std::span<const std::uint8_t> b, std::size_t& o, std::int8_t& v) { return GetNumber(b, o, v); }
  static bool GetUInt16(std::span<const std::uint8_t> b, std::size_t& o, std::uint16_t& v) { return GetNumber(b, o, v); }
  static bool GetInt16(std::span<const std::uint8_t> b, std::size_t& o, std::int16_t& v) { return GetNumber(b, o, v); }
  static bool GetUInt32(std::span<const std::uint8_t> b, std::size_t& o, std::uint32_t& v) { return GetNumber(b, o, v); }
  static bool GetInt32(std::span<const std::uint8_t> b, std::size_t& o, std::int32_t& v) { return GetNumber(b, o, v); }
  static bool GetUInt64(std::span<const std::uint8_t> b, std::size_t& o, std::uint64_t& v) { return GetNumber(b, o, v); }
  static bool GetInt64(std::span<const std::uint8_t> b, std::size_t& o, std::int64_t& v) { return GetNumber(b, o, v); }
  static bool GetFloat32(std::span<const std::uint8_t> b, std::size_t& o, float& v) { return GetNumber(b, o, v); }
  static bool GetFloat64(std::span<const std::uint8_t> b, std::size_t& o, double& v) { return GetNumber(b, o, v); }
  // Any non-zero byte is true.
  static bool GetBool(std::span<const std::uint8_t> b, std::size_t& o, bool& v) {
    std::uint8_t byte = 0;
    if (!GetNumber(b, o, byte)) return false;
    v = byte != 0;
    return true;
  }

  // An unsigned 16-bit length n, then n bytes, returned as a view into pBytes (no copy).
  // GetString and GetBinary read the same bytes; the text rule (UTF-8) is applied by the caller.
  static bool GetBinary(std::span<const std::uint8_t> pBytes, std::size_t& pOffset, std::span<const std::uint8_t>& pValue) {
    std::size_t at = pOffset;
    std::uint16_t length = 0;
    if (!GetNumber(pBytes, at, length) || pBytes.size() - at < length) return false;
    pValue = pBytes.subspan(at, length);
    pOffset = at + length;
    return true;
  }
  static bool GetString(std::span<const std::uint8_t> b, std::size_t& o, std::span<const std::uint8_t>& v) {
    return GetBinary(b, o, v);
  }

  // The number at p, without a bounds check. REQUIRES: sizeof(T) readable bytes at p.
  template <typename T>
  static T Load(const std::uint8_t* p) {
    static_assert(std::is_arithmetic_v<T>);
    UnsignedOfSize<sizeof(T)> bits;
    std::memcpy(&bits, p, sizeof(T));
    return std::bit_cast<T>(FromWire(bits));
  }

  // Writes the number at p, without a bounds check. REQUIRES: sizeof(T) writable bytes at p.
  template <typename T>
  static void Store(std::uint8_t* p, T pValue) {
    static_assert(std::is_arithmetic_v<T>);
    const auto bits = FromWire(std::bit_cast<UnsignedOfSize<sizeof(T)>>(pValue));
    std::memcpy(p, &bits, sizeof(T));
  }

  // The frame header and the list counts.
  static bool SetUInt16(std::span<std::uint8_t> b, std::size_t& o, std::uint16_t v) { return SetNumber(b, o, v); }

  // pSources as they are.
  static bool AddToBytes(std::span<std::uint8_t> pBytes, std::size_t& pOffset, std::span<const std::uint8_t> pSources) {
    if (pOffset > pBytes.size() || pBytes.size() - pOffset < pSources.size()) return false;
    if (!pSources.empty()) std::memcpy(pBytes.data() + pOffset, pSources.data(), pSources.size());
    pOffset += pSources.size();
    return true;
  }

 private:
  // Big-endian wire order to host order and back (the same swap both ways).
  template <typename U>
  static U FromWire(U bits) {
    if constexpr (std::endian::native == std::endian::big || sizeof(U) == 1) {
      return bits;
    } else if constexpr (sizeof(U) == 2) {
      return __builtin_bswap16(bits);
    } else if constexpr (sizeof(U) == 4) {
      return __builtin_bswap32(bits);
    } else {
      return __builtin_bswap64(bits);
    }
  }

  template <std::size_t N>
  using UnsignedOfSize = std::conditional_t<
      N == 1, std::uint8_t,
      std::conditional_t<N == 2, std::uint16_t, std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;
};

}  // namespace kingdoms
