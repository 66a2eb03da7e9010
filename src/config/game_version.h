// GameVersion: one version record of the build and its content, and the version file it is read
// from.
//
// Versions are four dotted decimal numbers ("1.0.0.10"), compared numerically part by part.
//
// The version file (the package's text resource "version", and "/version.cfg" in the persistent
// data folder once an update has rewritten it) has ten lines, each "key=value" after trimming;
// the value runs from the first "=" up to a second "=" or the end (a line without "=" is all value). Lines mean what their position
// says: program version, "Resources=" resource version, bundle count, version type, "Extends="
// extension bitmask, network type, channel id, platform id, login server, start-up address.
// The update stages rewrite lines 2 and 5 by their key, so those keys are fixed.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

enum class GameVersionType { dev = 0, beta = 1, stable = 2 };
enum class NetworkType { local = 0, global = 1 };

class GameVersion {
 public:
  GameVersion(std::string program, std::string resource, GameVersionType type, NetworkType network, int bundles,
              std::string channel, std::string platform, std::string login, std::string cdn);

  const std::string& programVersion() const { return m_ProgramVersion; }
  void setProgramVersion(std::string version) { m_ProgramVersion = std::move(version); }
  const std::string& resourceVersion() const { return m_ResourceVersion; }
  void setResourceVersion(std::string version) { m_ResourceVersion = std::move(version); }

  std::string GetProgramVersionString() const { return ParseVersionToString(m_ProgramVersion); }
  std::string GetResourceVersionString() const { return ParseVersionToString(m_ResourceVersion); }

  // "1.0.2.3" -> "1_0_2_3".
  static std::string ParseVersionToString(std::string_view versionStr);
  // True when `older` is older than `newer`. False unless both have exactly four parts; an error
  // when a part of either is not a decimal number.
  static Result<bool> IsLess(std::string_view older, std::string_view newer);

  GameVersionType versionType;
  NetworkType networkType;
  int assetBundleCount;
  std::string channelId;
  std::string platformId;
  std::string loginAddress;
  std::string cdnAddress;

 private:
  std::string m_ProgramVersion;
  std::string m_ResourceVersion;
};

// The ten values of a version file, as read.
struct VersionFileValues {
  std::string programVersion;
  std::string resourceVersion;
  int assetBundleCount = 0;
  GameVersionType versionType = GameVersionType::dev;
  std::uint32_t extendPackageInstall = 0;
  NetworkType networkType = NetworkType::local;
  std::string channelId;
  std::string platformId;
  std::string loginAddress;
  std::string cdnAddress;

  GameVersion ToGameVersion() const;
};

namespace version_file {

constexpr std::string_view kResourcesKey = "Resources=";
constexpr std::string_view kExtendsKey = "Extends=";

// The value of one trimmed "key=value" line (from the first "=" up to a second one or the end);
// a line without "=" is all value (only the keys of lines 2 and 5 are fixed).
std::string LineValue(std::string_view line);
// The text split at line feeds, each line trimmed.
std::vector<std::string> Lines(std::string_view text);
// All ten lines read; an error names the first line that is missing or malformed. A version type
// other than "dev", "beta" or "stable" counts as dev.
Result<VersionFileValues> Parse(std::string_view text);
// `text` with every line that starts with `key` replaced by `key` + `value`; the other lines are
// kept byte for byte; lines are joined with line feeds.
std::string ReplaceLinesStartingWith(std::string_view text, std::string_view key, std::string_view value);

}  // namespace version_file
}  // namespace kingdoms
