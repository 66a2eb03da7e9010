// kingdoms-pack: the content pipeline's command line (see docs/content-pipeline.md).
// Exit status: 0 done, 1 an input was refused or something could not be written (one
// "kingdoms-pack: ..." line per problem on standard error), 2 the command line is wrong.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "config/build_settings.h"
#include "config/game_version.h"
#include "pipeline/content_builder.h"
#include "pipeline/content_listing.h"
#include "pipeline/pack_files.h"
#include "pipeline/pack_plan.h"
#include "pipeline/package_builder.h"
#include "pipeline/release_builder.h"

namespace kingdoms {
namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

// Returns kRefused so that a caller can print and leave in one statement, as in return Fail(text).
// Callers that want to report more problems first ignore the result.
int Fail(const std::string& message) {
  // One line per problem, each with the program's name.
  size_t start = 0;
  // The bound is inclusive, so an empty message still prints one line and a trailing line break
  // prints an empty last one. For "a\nb" (size 3) the passes are start 0, end 1 and start 2, end
  // 3; then start is 4 and the loop ends.
  while (start <= message.size()) {
    // On the last line find gives npos, which min turns into the message's size.
    const size_t end = std::min(message.find('\n', start), message.size());
    std::fprintf(stderr, "kingdoms-pack: %s\n", message.substr(start, end - start).c_str());
    start = end + 1;
  }
  return kRefused;
}

// No path means built-in settings, not an error. An empty result means the reasons are already on
// standard error, so callers just return kRefused without another message.
std::optional<BuildSettings> ReadSettings(const std::string& path) {
  if (path.empty()) return BuildSettings{};
  const auto text = ReadInputFile("the settings file", path);
  if (!text) {
    Fail(text.error());
    return std::nullopt;
  }
  // An unknown member is only a warning: it goes straight to standard error, not through Fail, and
  // leaves the exit status alone.
  for (const std::string& name : BuildSettings::UnknownMembers(*text)) {
    std::fprintf(stderr, "kingdoms-pack: warning: %s: unknown member '%s' (ignored)\n", path.c_str(),
                 PrintableName(name).c_str());
  }
  std::vector<std::string> errors;
  auto settings = BuildSettings::Parse(*text, errors);
  // Each error gets the file's path in front. Whether the run goes on depends on what Parse
  // returned, not on this loop.
  for (const std::string& e : errors) Fail(path + ": " + e);
  return settings;
}

// Without force an existing content.key is refused and left as it was; the refusal arrives as the
// written status and becomes exit status 1.
int Keygen(const std::string& out, bool force) {
  if (Status written = WriteContentKeyPair(out, force); !written) return Fail(written.message());
  std::printf("wrote %s/content.key (keep it secret) and %s/content.pub\n", out.c_str(), out.c_str());
  return 0;
}

// Checks everything it can before BuildContent runs: folder, settings, rules, key, then the plan.
// Rule and plan errors are gathered and printed together, while an unreadable file ends the run at
// once.
int Build(const std::string& content, const std::string& rulesPath, const std::string& keyPath,
          const std::string& settingsPath, const std::string& out, const std::string& contentVersion) {
  std::error_code error;
  // The overload with an error code does not throw, so a path that cannot be queried is reported
  // like a missing folder.
  if (!std::filesystem::is_directory(content, error)) return Fail("no content folder " + content);
  const auto settings = ReadSettings(settingsPath);
  if (!settings) return kRefused;
  const auto rulesText = ReadInputFile("the rules file", rulesPath.empty() ? content + "/bundles.rules" : rulesPath);
  if (!rulesText) return Fail(rulesText.error());
  const PackRulesResult rules = ParsePackRules(*rulesText);
  // Does not return yet: the plan is still made from the rules that were read, so one run shows
  // the problems of both steps. The check after the plan stops the build.
  for (const std::string& e : rules.errors) Fail("rules: " + e);
  const auto key = ReadInputFile("the private key", keyPath);
  if (!key) return Fail(key.error());
  PackPlanOptions planOptions;
  // Appended, not assigned, so whatever patterns the options start with stay in force beside those
  // of the rules file.
  planOptions.excludes.insert(planOptions.excludes.end(), rules.excludes.begin(), rules.excludes.end());
  // The build folder may lie inside the content folder; the plan has to know it to leave earlier
  // output out.
  planOptions.outputFolder = out;
  BuildInputs inputs{MakePackPlan(content, rules.rules, planOptions), settings->scriptKey, *key, out, contentVersion, {}};
  for (const std::string& e : inputs.plan.errors) Fail("rules: " + e);
  if (!rules.errors.empty() || !inputs.plan.errors.empty()) return Fail("nothing was built");
  // Asked once, before the build. A terminal gets a counter that rewrites its own line; a pipe or
  // log file gets a single line at the end.
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  inputs.progress = [terminal](size_t done, size_t total, const std::string& bundle) {
    if (terminal) {
      // The carriage return goes back to the line's start, and %-60.60s both pads and cuts the
      // name to 60 characters, so a short name fully covers a longer one before it. A 12-character
      // name is followed by 48 blanks.
      std::printf("\r[%zu/%zu] %-60.60s", done, total, bundle.c_str());
      if (done == total) std::printf("\n");
    } else if (done == total) {
      std::printf("%zu bundles\n", total);
    }
    // The counter line has no line break until the last bundle, so without the flush it could sit
    // in the buffer unseen.
    std::fflush(stdout);
  };
  const auto built = BuildContent(inputs);
  if (!built) {
    Fail(built.error());
    return Fail("nothing was built; " + out + " is as it was");
  }
  std::printf("built %zu bundles into %s/AssetBundles\n", built->size(), out.c_str());
  return 0;
}

// The public key ends up in two places, the settings JSON stored in the package and the key passed
// to BuildPackage for checking the build. Both must be the same key.
int Package(const std::string& build, const std::string& settingsPath, const std::string& publicKeyPath,
            const std::string& versionPath, const std::string& streaming, const std::string& resources,
            const std::string& out) {
  auto settings = ReadSettings(settingsPath);
  if (!settings) return kRefused;
  if (!publicKeyPath.empty()) {
    const auto key = ReadInputFile("the public key", publicKeyPath);
    if (!key) return Fail(key.error());
    // Must come before inputs is put together, since ToJson and the key argument are both read
    // there. A key given on the command line wins over the one in the settings file; without
    // either, the package is made with no public key.
    settings->contentPublicKey = *key;
  }
  PackageInputs inputs{build, streaming, resources, {{BuildSettings::kResourceName, settings->ToJson()}},
                       settings->contentPublicKey, out};
  if (!versionPath.empty()) {
    const auto version = ReadInputFile("the version file", versionPath);
    if (!version) return Fail(version.error());
    // The entry exists only when a version file was named.
    inputs.resources["version"] = *version;
  }
  if (Status written = BuildPackage(inputs); !written) return Fail(written.message());
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

// Takes the inputs by value because it fills in the missing roots on its own copy.
int Release(ReleaseInputs inputs, const std::string& resourceUrl) {
  // Each root falls back on its own. With --resource-url A and --beta-url B, stable and dev become
  // A and beta stays B.
  for (std::string* url : {&inputs.stableResourceUrl, &inputs.betaResourceUrl, &inputs.devResourceUrl}) {
    if (url->empty()) *url = resourceUrl;
  }
  Result<ReleaseOutcome> outcome = AddRelease(inputs);
  if (!outcome.ok()) return Fail(outcome.error());
  // An empty previous version marks the first release of the folder: there is nothing to compare
  // with, so no update pack is named.
  if (outcome->previousVersion.empty()) {
    std::printf("release %s: first release, complete archive only\n", inputs.resourceVersion.c_str());
  } else {
    std::printf("release %s: update pack %s-%s with %d changed files\n", inputs.resourceVersion.c_str(),
                outcome->previousVersion.c_str(), inputs.resourceVersion.c_str(), outcome->changedFiles);
  }
  return 0;
}

int List(const std::string& path) {
  const auto listing = ListContentFile(path);
  if (!listing) return Fail(listing.error());
  // Written with fputs because the listing holds names from the file; a percent sign in one would
  // be read as a format by printf.
  std::fputs(listing->c_str(), stdout);
  return 0;
}

// Every path option: an empty path would mean the current folder or the file-system root.
CLI::Validator NonEmptyPath() {
  // For CLI11 the returned text is the error, and an empty string means the value is accepted.
  return CLI::Validator([](std::string& value) { return value.empty() ? std::string("the path is empty") : ""; },
                        "PATH");
}

// The options write into local variables by reference, so these must live until parse is done; the
// chosen command then gets them as arguments.
int Main(int argc, char** argv) {
  CLI::App app{"kingdoms-pack: builds bundles and application packages from a content folder"};
  app.set_version_flag("--version", std::string("kingdoms-pack ") + KINGDOMS_VERSION);
  // Exactly one command must be given, which the dispatch at the end relies on.
  app.require_subcommand(1);
  // Has to stand before the subcommands are added: each copies these option defaults when it is
  // created. The help then shows the default values.
  app.option_defaults()->always_capture_default();

  std::string keyOut;
  bool force = false;
  auto* keygen = app.add_subcommand("keygen", "make the content signing key pair");
  keygen->add_option("--out", keyOut, "folder for content.key and content.pub")->required()->check(NonEmptyPath());
  keygen->add_flag("--force", force, "replace an existing content.key (shipped clients then stop verifying updates)");

  std::string content, rules, key, settings, buildOut, contentVersion;
  auto* build = app.add_subcommand("build", "build a content folder into bundles, map, resident list and manifest");
  build->add_option("content", content, "the content folder")->required()->check(NonEmptyPath());
  build->add_option("--out", buildOut, "the build folder")->required()->check(NonEmptyPath());
  build->add_option("--key", key, "the private content key (content.key)")->required()->check(NonEmptyPath());
  build->add_option("--rules", rules, "the rules file (default: <content>/bundles.rules)")->check(NonEmptyPath());
  build->add_option("--settings", settings, "build settings JSON (default: built-in settings)")->check(NonEmptyPath());
  build->add_option("--content-version", contentVersion,
                    "the content version signed into the manifest (clients refuse a replayed older one)")
      ->check([](const std::string& v) {
        return kingdoms::GameVersion::IsLess(v, v).ok() && std::count(v.begin(), v.end(), '.') == 3
                   ? std::string()
                   : std::string("not four dotted numbers");
      });

  std::string buildFolder, packageSettings, publicKey, version, streaming, resources, packageOut;
  auto* package = app.add_subcommand("package", "build the application package from a build folder");
  package->add_option("build", buildFolder, "the build folder")->required()->check(NonEmptyPath());
  package->add_option("--out", packageOut, "the package file")->required()->check(NonEmptyPath());
  package->add_option("--settings", packageSettings, "build settings JSON (default: built-in settings)")
      ->check(NonEmptyPath());
  package->add_option("--public-key", publicKey, "the public content key (content.pub) the build must verify with")
      ->check(NonEmptyPath());
  package->add_option("--version-file", version, "the packaged version file")->check(NonEmptyPath());
  package->add_option("--streaming", streaming, "a folder of further streaming assets")->check(NonEmptyPath());
  package->add_option("--resources", resources, "a folder of built-in resources (templates such as UI/UILaunch.prefab)")
      ->check(NonEmptyPath());

  // The release options are bound straight to the fields of this struct, so there is no copying
  // step to keep in line with them.
  ReleaseInputs releaseInputs;
  std::string resourceUrl;
  auto* release = app.add_subcommand("release", "add a build to a release folder as the content server serves it");
  release->add_option("build", releaseInputs.buildFolder, "the build folder")->required()->check(NonEmptyPath());
  release->add_option("--out", releaseInputs.releaseFolder, "the release folder (created when missing)")
      ->required()
      ->check(NonEmptyPath());
  release->add_option("--program-version", releaseInputs.programVersion, "the program version, such as 1.0.0.1")
      ->required();
  release->add_option("--resource-version", releaseInputs.resourceVersion,
                      "the content version of this build, newer than every release in the folder")
      ->required();
  release->add_option("--resource-url", resourceUrl,
                      "the resource root the client reaches res/ at, ending with / (all three roots)")
      ->required();
  // These three are optional and stay empty when not given, which is how Release knows to use the
  // common root.
  release->add_option("--stable-url", releaseInputs.stableResourceUrl, "the stable builds' resource root");
  release->add_option("--beta-url", releaseInputs.betaResourceUrl, "the beta builds' resource root");
  release->add_option("--dev-url", releaseInputs.devResourceUrl, "the dev builds' resource root");
  // An option with a value, not a flag, so that it can be turned off with --log-enabled false.
  release->add_option("--log-enabled", releaseInputs.logEnabled, "the engine log switch of config.cfg")
      ->default_val(true);

  std::string listed;
  auto* list = app.add_subcommand("list", "show what a bundle, a manifest bundle or an application package holds");
  list->add_option("file", listed, "the file")->required()->check(NonEmptyPath());

  // The help and version requests derive from ParseError in CLI11, so their handlers must come
  // first; otherwise asking for help would end with status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for its message only. The library's own exit code depends on the kind of error and is
    // replaced by kUsage.
    app.exit(e);
    return kUsage;
  }
  if (*keygen) return Keygen(keyOut, force);
  if (*build) return Build(content, rules, key, settings, buildOut, contentVersion);
  if (*list) return List(listed);
  if (*release) return Release(releaseInputs, resourceUrl);
  // No test is needed here: one command is required and the other four have been ruled out.
  return Package(buildFolder, packageSettings, publicKey, version, streaming, resources, packageOut);
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  try {
    // Catches what Main lets through, for instance a file-system exception, so the process ends
    // with a message and status 1 instead of being aborted.
    return kingdoms::Main(argc, argv);
  } catch (const std::exception& e) {
    // Every known refusal is a line of its own; this is the last guard of the process.
    std::fprintf(stderr, "kingdoms-pack: internal error: %s\n", e.what());
    return 1;
  }
}
