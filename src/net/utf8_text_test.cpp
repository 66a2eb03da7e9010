#include "net/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kingdoms {
namespace {

// UTF-8 as the standard defines it, by code point: a lead byte and its continuation bytes give a
// code point, which must need exactly that many bytes and be neither a surrogate nor above
// U+10FFFF.
bool ValidByDefinition(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t lead = bytes[at];
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07u;
    } else {
      return false;
    }
    if (bytes.size() - at < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((bytes[at + i] & 0xC0) != 0x80) return false;
      point = (point << 6) | (bytes[at + i] & 0x3Fu);
    }
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text += std::to_string(byte) + " ";
  return text;
}

// Every sequence of one to three bytes, and every four-byte sequence whose continuation bytes
// sit at the edges of their range, each alone and behind ASCII prefixes of 1 to 9 bytes with an
// ASCII byte after it, so that the sequence falls at every position of the word-at-a-time skip.
TEST(Utf8TextTest, IsValidUtf8AgreesWithTheDefinition) {
  std::vector<std::vector<std::uint8_t>> sequences;
  for (int a = 0; a < 256; ++a) {
    sequences.push_back({static_cast<std::uint8_t>(a)});
    for (int b = 0; b < 256; ++b) sequences.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
  }
  const std::vector<std::uint8_t> edges = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xF0; lead <= 0xF8; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (std::uint8_t third : edges) {
        for (std::uint8_t fourth : edges) {
          sequences.push_back({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second), third, fourth});
        }
      }
    }
  }
  // The first disagreement, if any (one line instead of thousands when the check is wrong).
  std::string disagreement;
  auto check = [&](const std::vector<std::uint8_t>& bytes) {
    const bool expected = ValidByDefinition(bytes);
    if (disagreement.empty() && IsValidUtf8(bytes) != expected) {
      disagreement = Hex(bytes) + (expected ? "is valid" : "is not valid");
    }
  };
  for (const auto& sequence : sequences) {
    check(sequence);
    for (std::size_t prefix = 1; prefix <= 9; ++prefix) {
      std::vector<std::uint8_t> bytes(prefix, 'a');
      bytes.insert(bytes.end(), sequence.begin(), sequence.end());
      bytes.push_back('z');
      check(bytes);
    }
  }
  // Three bytes: every lead that starts a longer form, every second byte, the edges as third.
  for (int lead = 0xC0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (std::uint8_t third : edges) check({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(second), third});
    }
  }
  EXPECT_EQ(disagreement, "");
}

}  // namespace
}  // namespace kingdoms
