/*
 * Accepts bytes as a font by their sfnt table directory and the magic number in the head table.
 * Font::Decode finds where the directory starts, CheckTableDirectory walks its records, and the
 * new Font takes over the same bytes unchanged. The first failed check ends the work and leaves
 * its reason in the error text.
 */
#include "platform/assets/font.h"

namespace kingdoms {
namespace {

// sfnt numbers are big-endian.
std::uint32_t Be(std::span<const std::uint8_t> b, std::size_t at, int width) {
  // Does no bounds check: callers first prove that at + width lies within b. A width above 4 would
  // shift the leading bytes out.
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | b[at + i];
  return v;
}

constexpr std::uint32_t kTag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kTableRecordSize = 16;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr std::size_t kCollectionHeaderSize = 16;

// Checks the table directory that starts at `at`; table offsets count from the file's start
// (also inside a collection).
bool CheckTableDirectory(std::span<const std::uint8_t> b, std::size_t at, std::string& error) {
  // Decode passes an `at` no greater than b.size(), so this subtraction cannot wrap.
  if (b.size() - at < kOffsetTableSize) {
    error = "not a font (too short)";
    return false;
  }
  const std::uint32_t version = Be(b, at, 4);
  if (version != 0x00010000 && version != kTag("true") && version != kTag("OTTO")) {
    error = "not a font (unknown sfnt version)";
    return false;
  }
  const std::uint32_t tables = Be(b, at + 4, 2);
  // Counts the whole records that fit: 44 bytes from `at` leave 32 after the offset table, room
  // for 2, so a count of 3 fails.
  if (tables == 0 || (b.size() - at - kOffsetTableSize) / kTableRecordSize < tables) {
    error = "not a font (table directory does not fit)";
    return false;
  }
  bool headFound = false;
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = at + kOffsetTableSize + i * kTableRecordSize;
    const std::uint32_t tag = Be(b, record, 4);
    const std::uint64_t offset = Be(b, record + 8, 4);
    const std::uint64_t length = Be(b, record + 12, 4);
    // The length is held against what is left after the offset: in a 100-byte file, offset 90
    // allows a length of at most 10.
    if (offset > b.size() || length > b.size() - offset) {
      error = "not a font (a table lies outside the file)";
      return false;
    }
    if (tag == kTag("head")) {
      // The magic occupies bytes 12 to 15 of the table, so a length of 16 keeps the read inside
      // it.
      if (length < 16 || Be(b, offset + 12, 4) != kHeadMagic) {
        error = "not a font (bad head table)";
        return false;
      }
      headFound = true;
    }
  }
  if (!headFound) {
    error = "not a font (no head table)";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Font> Font::Decode(std::string name, SharedBytes bytes, std::string& error) {
  const auto b = bytes.bytes();
  std::size_t directory = 0;
  // A collection ("ttcf": tag, version, font count, offsets) is checked by its first font,
  // the one the text layout uses.
  if (b.size() >= kCollectionHeaderSize && Be(b, 0, 4) == kTag("ttcf")) {
    if (Be(b, 8, 4) == 0) {
      error = "not a font (empty collection)";
      return nullptr;
    }
    directory = Be(b, 12, 4);
    // An offset equal to the size passes here and then fails as too short in CheckTableDirectory.
    if (directory > b.size()) {
      error = "not a font (a table lies outside the file)";
      return nullptr;
    }
  }
  if (!CheckTableDirectory(b, directory, error)) return nullptr;
  return std::unique_ptr<Font>(new Font(std::move(name), std::move(bytes)));
}

}  // namespace kingdoms
