/*
 * Checks version comparison, the parsing and rewriting of version files, and the configuration
 * answers built on them. One well-formed file text serves as the base: it is parsed as it is,
 * damaged one value at a time to provoke errors, and finally made into the local record that
 * GameConfig reads. The last test works on static state, so its steps depend on their order.
 */
#include "config/game_version.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/game_config.h"
#include "config/url_setting.h"

namespace kingdoms {
namespace {

// Three lines carry an oddity the parser must handle: a carriage return after the resource
// version, blanks around the channel, and a second "=" in the last line.
constexpr const char* kVersionFile =
    "Program=1.0.0.1\n"
    "Resources=1.0.0.3\r\n"
    "Bundles=42\n"
    "Type=stable\n"
    "Extends=5\n"
    "Network=global\n"
    "Channel= qd \n"
    "Platform=7\n"
    "Login=10.0.0.2:9000\n"
    "Startup=http://cdn.example/start?x=1\n";

TEST(GameVersion, ComparesFourNumericParts) {
  struct Case {
    const char* older;
    const char* newer;
    bool less;
  };
  for (const Case& c : {Case{"1.0.0.9", "1.0.0.10", true}, Case{"1.0.0.10", "1.0.0.9", false},
                        Case{"1.0.0.1", "1.0.0.1", false}, Case{"1.2.0.0", "2.0.0.0", true},
                        Case{"1.0.0", "1.0.0.1", false}, Case{"1.0.0.1", "1.0.0.1.1", false}}) {
    Result<bool> less = GameVersion::IsLess(c.older, c.newer);
    ASSERT_TRUE(less.ok()) << c.older << " " << c.newer;
    EXPECT_EQ(*less, c.less) << c.older << " < " << c.newer;
  }
  EXPECT_FALSE(GameVersion::IsLess("1.0.0.x", "1.0.0.1").ok()) << "a part that is not a number fails";
  EXPECT_EQ(GameVersion::ParseVersionToString("1.0.2.3"), "1_0_2_3");
}

TEST(VersionFile, ReadsTheTenLinesByPosition) {
  Result<VersionFileValues> values = version_file::Parse(kVersionFile);
  ASSERT_TRUE(values.ok()) << values.error();
  EXPECT_EQ(values->programVersion, "1.0.0.1");
  EXPECT_EQ(values->resourceVersion, "1.0.0.3") << "the line is trimmed, carriage return included";
  EXPECT_EQ(values->assetBundleCount, 42);
  EXPECT_EQ(values->versionType, GameVersionType::stable);
  EXPECT_EQ(values->extendPackageInstall, 5u);
  EXPECT_EQ(values->networkType, NetworkType::global);
  EXPECT_EQ(values->channelId, "qd");
  EXPECT_EQ(values->cdnAddress, "http://cdn.example/start?x") << "a value stops at a second '='";
  EXPECT_EQ(values->ToGameVersion().GetResourceVersionString(), "1_0_0_3");
}

TEST(VersionFile, RefusesFilesTheBootCannotUse) {
  const std::string good = kVersionFile;
  // Replaces the first occurrence of `from`, which must be present in the good file: given npos as
  // the position, replace throws.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The first text is too short; each of the others breaks one value. "-1" fails because the
  // bitmask is read as an unsigned number.
  for (const std::string& bad : {std::string("Program=1.0.0.1\nResources=1.0.0.3\n"), with("Bundles=42", "Bundles=many"),
                                 with("Extends=5", "Extends=-1"), with("Network=global", "Network=moon")}) {
    EXPECT_FALSE(version_file::Parse(bad).ok()) << bad;
  }
  Result<VersionFileValues> odd = version_file::Parse(with("Type=stable", "Type=Stable"));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd->versionType, GameVersionType::dev) << "version types are case-sensitive";
}

TEST(VersionFile, RewritesOneKeyAndKeepsEveryOtherByte) {
  // The first line's carriage return and the blank after "local" would be lost if the rewrite
  // trimmed lines the way Parse does.
  const std::string text = "1.0.0.1\r\nResources=1.0.0.2\nx\ndev\nExtends=0\nlocal \n";
  EXPECT_EQ(version_file::ReplaceLinesStartingWith(text, version_file::kExtendsKey, "4"),
            "1.0.0.1\r\nResources=1.0.0.2\nx\ndev\nExtends=4\nlocal \n");
}

TEST(GameConfig, ExtensionBitsAndDefaultsBeforeTheLocalRecord) {
  // The configuration is static, so it is cleared on entry and again at the end to keep one test's
  // records out of another.
  GameConfig::Reset();
  EXPECT_EQ(GameConfig::channelId(), "nb");
  EXPECT_EQ(GameConfig::platformId(), "1");
  EXPECT_EQ(GameConfig::versionType(), GameVersionType::dev);
  EXPECT_EQ(GameConfig::cdnAddress(), BuildSettings::Current().defaultStartupUrl);
  EXPECT_EQ(URLSetting::START_UP_URL(), BuildSettings::Current().defaultStartupUrl);

  GameConfig::SetExtendsPackageInstall(1);
  EXPECT_EQ(GameConfig::extendPackageInstall, 1u) << "package 1 is bit 0";
  GameConfig::SetExtendsPackageInstall(32);
  EXPECT_TRUE(GameConfig::IsExtendPackageInstall(32));
  // (33 - 1) mod 32 is 0, the bit that package 1 has set above.
  EXPECT_TRUE(GameConfig::IsExtendPackageInstall(33)) << "numbers wrap modulo 32";
  EXPECT_FALSE(GameConfig::IsExtendPackageInstall(3));

  GameConfig::localGameVersion = version_file::Parse(kVersionFile)->ToGameVersion();
  GameConfig::remoteGameVersion = GameVersion("1.0.2.0", "1.0.2.5", GameVersionType::dev, NetworkType::local, 0, "",
                                              "", "", "");
  URLSetting::SERVER_RESOURCE_URL = "http://cdn/res/";
  EXPECT_EQ(GameConfig::channelId(), "qd");
  EXPECT_EQ(URLSetting::APK_DOWNLOAD_URL(), "http://cdn/res/qdra_1_0_2_0.apk");
  GameConfig::Reset();
  // Reset does not cover URLSetting, so this member is emptied by hand.
  URLSetting::SERVER_RESOURCE_URL.clear();
}

}  // namespace
}  // namespace kingdoms
