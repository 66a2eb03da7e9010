// kingdoms-pack: the content pipeline's command line (see docs/content-pipeline.md).
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/content_signature.h"
#include "diagnostics/utility_game.h"
#include "config/build_settings.h"
#include "pipeline/content_builder.h"
#include "pipeline/pack_plan.h"
#include "pipeline/package_builder.h"
#include "pipeline/release_builder.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "kingdoms-pack: %s\n", message.c_str());
  return 1;
}

std::optional<BuildSettings> ReadSettings(const std::string& path) {
  if (path.empty()) return BuildSettings{};
  const auto text = ReadWholeFile(path);
  if (!text) {
    std::fprintf(stderr, "kingdoms-pack: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  std::vector<std::string> errors;
  auto settings = BuildSettings::Parse(*text, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "kingdoms-pack: %s: %s\n", path.c_str(), e.c_str());
  return settings;
}

int Keygen(const std::string& out) {
  const auto keys = ContentSignature::GenerateKeyPair();
  if (!keys) return Fail("cannot make a key pair");
  std::filesystem::create_directories(out);
  if (!UtilityGame::SafeWriteAllText(out + "/content.key", keys->privateKeyPem) ||
      !UtilityGame::SafeWriteAllText(out + "/content.pub", keys->publicKeyPem)) {
    return Fail("cannot write the keys into " + out);
  }
  std::filesystem::permissions(out + "/content.key", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::printf("wrote %s/content.key (keep it secret) and %s/content.pub\n", out.c_str(), out.c_str());
  return 0;
}

int Build(const std::string& content, const std::string& rulesPath, const std::string& keyPath,
          const std::string& settingsPath, const std::string& out) {
  const auto settings = ReadSettings(settingsPath);
  if (!settings) return 1;
  const auto rulesText = ReadWholeFile(rulesPath.empty() ? content + "/bundles.rules" : rulesPath);
  if (!rulesText) return Fail("cannot read the rules file");
  const PackRulesResult rules = ParsePackRules(*rulesText);
  for (const std::string& e : rules.errors) std::fprintf(stderr, "kingdoms-pack: rules: %s\n", e.c_str());
  const auto key = ReadWholeFile(keyPath);
  if (!key) return Fail("cannot read the private key " + keyPath);
  BuildInputs inputs{MakePackPlan(content, rules.rules), settings->scriptKey, *key, out, {}};
  for (const std::string& e : inputs.plan.errors) std::fprintf(stderr, "kingdoms-pack: rules: %s\n", e.c_str());
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  inputs.progress = [terminal](size_t done, size_t total, const std::string& bundle) {
    if (terminal) {
      std::printf("\r[%zu/%zu] %-60.60s", done, total, bundle.c_str());
      if (done == total) std::printf("\n");
    } else if (done == total) {
      std::printf("%zu bundles\n", total);
    }
    std::fflush(stdout);
  };
  const BuildResult result = BuildContent(inputs);
  for (const std::string& e : result.errors) std::fprintf(stderr, "kingdoms-pack: %s\n", e.c_str());
  if (!result.ok || !rules.errors.empty() || !inputs.plan.errors.empty()) return 1;
  std::printf("built %zu bundles into %s/AssetBundles\n", result.bundleFiles.size(), out.c_str());
  return 0;
}

int Package(const std::string& build, const std::string& settingsPath, const std::string& publicKeyPath,
            const std::string& versionPath, const std::string& streaming, const std::string& resources,
            const std::string& out) {
  auto settings = ReadSettings(settingsPath);
  if (!settings) return 1;
  if (!publicKeyPath.empty()) {
    const auto key = ReadWholeFile(publicKeyPath);
    if (!key) return Fail("cannot read the public key " + publicKeyPath);
    settings->contentPublicKey = *key;
  }
  PackageInputs inputs{build, streaming, resources, {{BuildSettings::kResourceName, settings->ToJson()}}, out};
  if (!versionPath.empty()) {
    const auto version = ReadWholeFile(versionPath);
    if (!version) return Fail("cannot read the version file " + versionPath);
    inputs.resources["version"] = *version;
  }
  std::string error;
  if (!BuildPackage(inputs, error)) return Fail(error);
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

int Release(ReleaseInputs inputs, const std::string& resourceUrl) {
  for (std::string* url : {&inputs.stableResourceUrl, &inputs.betaResourceUrl, &inputs.devResourceUrl}) {
    if (url->empty()) *url = resourceUrl;
  }
  Result<ReleaseOutcome> outcome = AddRelease(inputs);
  if (!outcome.ok()) {
    std::fprintf(stderr, "kingdoms-pack: %s\n", outcome.error().c_str());
    return 1;
  }
  if (outcome->previousVersion.empty()) {
    std::printf("release %s: first release, complete archive only\n", inputs.resourceVersion.c_str());
  } else {
    std::printf("release %s: update pack %s-%s with %d changed files\n", inputs.resourceVersion.c_str(),
                outcome->previousVersion.c_str(), inputs.resourceVersion.c_str(), outcome->changedFiles);
  }
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  CLI::App app{"kingdoms-pack: builds bundles and application packages from a content folder"};
  app.require_subcommand(1);

  std::string keyOut;
  auto* keygen = app.add_subcommand("keygen", "make the content signing key pair");
  keygen->add_option("--out", keyOut, "folder for content.key and content.pub")->required();

  std::string content, rules, key, settings, buildOut;
  auto* build = app.add_subcommand("build", "build a content folder into bundles, map, resident list and manifest");
  build->add_option("content", content, "the content folder")->required();
  build->add_option("--out", buildOut, "the build folder")->required();
  build->add_option("--key", key, "the private content key (content.key)")->required();
  build->add_option("--rules", rules, "the rules file (default: <content>/bundles.rules)");
  build->add_option("--settings", settings, "build settings JSON (the script key)");

  std::string buildFolder, packageSettings, publicKey, version, streaming, resources, packageOut;
  auto* package = app.add_subcommand("package", "build the application package from a build folder");
  package->add_option("build", buildFolder, "the build folder")->required();
  package->add_option("--out", packageOut, "the package file")->required();
  package->add_option("--settings", packageSettings, "build settings JSON");
  package->add_option("--public-key", publicKey, "the public content key (content.pub) to put into the settings");
  package->add_option("--version-file", version, "the packaged version file");
  package->add_option("--streaming", streaming, "a folder of further streaming assets");
  package->add_option("--resources", resources, "a folder of built-in resources (templates such as UI/UILaunch.prefab)");

  kingdoms::ReleaseInputs releaseInputs;
  std::string resourceUrl;
  auto* release = app.add_subcommand("release", "add a build to a release folder as the content server serves it");
  release->add_option("build", releaseInputs.buildFolder, "the build folder")->required();
  release->add_option("--out", releaseInputs.releaseFolder, "the release folder (created when missing)")->required();
  release->add_option("--program-version", releaseInputs.programVersion, "the program version, such as 1.0.0.1")
      ->required();
  release->add_option("--resource-version", releaseInputs.resourceVersion,
                      "the content version of this build, newer than every release in the folder")
      ->required();
  release->add_option("--resource-url", resourceUrl,
                      "the resource root the client reaches res/ at, ending with / (all three roots)")
      ->required();
  release->add_option("--stable-url", releaseInputs.stableResourceUrl, "the stable builds' resource root");
  release->add_option("--beta-url", releaseInputs.betaResourceUrl, "the beta builds' resource root");
  release->add_option("--dev-url", releaseInputs.devResourceUrl, "the dev builds' resource root");
  release->add_option("--log-enabled", releaseInputs.logEnabled, "the engine log switch of config.cfg")
      ->default_val(true);

  CLI11_PARSE(app, argc, argv);
  if (*keygen) return kingdoms::Keygen(keyOut);
  if (*release) return kingdoms::Release(releaseInputs, resourceUrl);
  if (*build) return kingdoms::Build(content, rules, key, settings, buildOut);
  return kingdoms::Package(buildFolder, packageSettings, publicKey, version, streaming, resources, packageOut);
}
