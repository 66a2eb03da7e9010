/*
 * Turns the text of a version file into a version record, compares dotted versions and rewrites
 * single lines of such a file. Parse cuts the text into trimmed lines, takes the value of each of
 * the first ten, converts them by position and stops at the first bad one; ToGameVersion then
 * makes the record. Failures travel as a Status inside Result.
 */
#include "config/game_version.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kingdoms {
namespace {

std::string_view Trim(std::string_view text) {
  // isspace is undefined for negative values other than EOF, so bytes above 127 must go in as
  // unsigned char.
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Empty parts are kept: "a." split at "." gives "a" and "", and an empty text gives one empty
// part. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

template <class T>
std::optional<T> Decimal(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12x", " 5" and an out-of-range number give nothing; so
  // does "-1" for an unsigned T.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

GameVersion::GameVersion(std::string program, std::string resource, GameVersionType type, NetworkType network,
                         int bundles, std::string channel, std::string platform, std::string login, std::string cdn)
    : versionType(type),
      networkType(network),
      assetBundleCount(bundles),
      channelId(std::move(channel)),
      platformId(std::move(platform)),
      loginAddress(std::move(login)),
      cdnAddress(std::move(cdn)),
      m_ProgramVersion(std::move(program)),
      m_ResourceVersion(std::move(resource)) {}

std::string GameVersion::ParseVersionToString(std::string_view versionStr) {
  std::string text(versionStr);
  std::replace(text.begin(), text.end(), '.', '_');
  return text;
}

Result<bool> GameVersion::IsLess(std::string_view older, std::string_view newer) {
  const std::vector<std::string_view> a = Split(older, '.');
  const std::vector<std::string_view> b = Split(newer, '.');
  if (a.size() != 4 || b.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<long long> x = Decimal<long long>(a[i]);
    const std::optional<long long> y = Decimal<long long>(b[i]);
    if (!x || !y) {
      return Status::Error("version part is not a decimal number: " + std::string(older) + " / " + std::string(newer));
    }
    if (*x != *y) return *x < *y;
  }
  return false;
}

// The extension bitmask has no place in GameVersion; a caller that wants it must take it from
// these values.
GameVersion VersionFileValues::ToGameVersion() const {
  return GameVersion(programVersion, resourceVersion, versionType, networkType, assetBundleCount, channelId,
                     platformId, loginAddress, cdnAddress);
}

namespace version_file {

std::string LineValue(std::string_view line) {
  const std::size_t first = line.find('=');
  if (first == std::string_view::npos) return std::string(line);  // a line without a key
  std::string_view value = line.substr(first + 1);
  // Without a second "=", find gives npos and substr takes the rest. "Startup=a?x=1" gives "a?x".
  return std::string(value.substr(0, value.find('=')));
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : Split(text, '\n')) lines.emplace_back(Trim(line));
  return lines;
}

Result<VersionFileValues> Parse(std::string_view text) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() < 10) {
    return Status::Error("version file has " + std::to_string(lines.size()) + " lines, 10 are required");
  }
  std::vector<std::string> v;
  // Lines past the tenth are ignored, such as the empty one a closing line feed leaves.
  for (std::size_t i = 0; i < 10; ++i) v.push_back(LineValue(lines[i]));
  VersionFileValues out;
  out.programVersion = v[0];
  out.resourceVersion = v[1];
  const std::optional<int> count = Decimal<int>(v[2]);
  if (!count) return Status::Error("version file line 3 (bundle count) is not a number: " + v[2]);
  out.assetBundleCount = *count;
  out.versionType = v[3] == "stable" ? GameVersionType::stable
                    : v[3] == "beta" ? GameVersionType::beta
                                     : GameVersionType::dev;
  const std::optional<std::uint32_t> extends = Decimal<std::uint32_t>(v[4]);
  if (!extends) return Status::Error("version file line 5 (extension bitmask) is not a number: " + v[4]);
  out.extendPackageInstall = *extends;
  if (v[5] != "local" && v[5] != "global") {
    return Status::Error("version file line 6 (network type) is neither local nor global: " + v[5]);
  }
  out.networkType = v[5] == "global" ? NetworkType::global : NetworkType::local;
  // Trimming the line leaves blanks after the "=" in place: "Channel= qd" gives " qd", so the last
  // four values are trimmed again. The numbers above are not, and " 42" would be refused as a
  // count.
  out.channelId = Trim(v[6]);
  out.platformId = Trim(v[7]);
  out.loginAddress = Trim(v[8]);
  out.cdnAddress = Trim(v[9]);
  return out;
}

std::string ReplaceLinesStartingWith(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  bool first = true;
  for (std::string_view line : Split(text, '\n')) {
    if (!first) out += '\n';
    first = false;
    if (line.starts_with(key)) {
      // The rest of the old line goes, a carriage return before the feed included.
      out.append(key).append(value);
    } else {
      out.append(line);
    }
  }
  return out;
}

}  // namespace version_file
}  // namespace kingdoms
