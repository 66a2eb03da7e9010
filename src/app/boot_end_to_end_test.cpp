// The built programs together, as scripts/demo runs them: kingdoms-pack makes the sample game's
// package (release 1.0.0.1) and two update packs (1.0.0.2, 1.0.0.3), kingdoms-devserver serves them
// on loopback with the game side, and kingdoms boots from the package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/scoped_temp_folder.h"

// Runs the client as a child process and judges it by its exit status, its output, the files in
// its data folder and the requests in the server's log. The suite set-up builds the package and
// the release tree once; each test then starts a server on that tree and runs the client with a
// named data folder. StartServers must come before any client run, because it finds the ports that
// ClientArgs uses. The release tree is shared, so a test that changes a pack has to put it back.
extern char** environ;

namespace kingdoms {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so callers may ask for one that does not
// exist yet.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A started program whose standard output and error go to a file; killed when destroyed.
class Process {
 public:
  Process(const std::vector<std::string>& args, const fs::path& output) : output_(output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating gives each started program an empty log, so a search in it never finds text of an
    // earlier run.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: standard error then shares the file and its write position with
    // standard output, and neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which outlive the spawn call. The list has to
    // end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument must be the path of the program.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    // A process already waited for is skipped, since its id may by then belong to another process.
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGTERM);
      Wait();
    }
  }
  // SIGKILL cannot be caught, so the program gets no chance to finish its work. It still has to be
  // reaped, by Wait or the destructor.
  void Kill() { ::kill(pid_, SIGKILL); }
  // The exit status, or -1 when it ended by a signal.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return ReadFile(output_); }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// The package and the release folder, made once for the whole suite.
class BootEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new ScopedTempFolder();
    const fs::path work = temp_->Path();
    const std::string pack = KINGDOMS_PACK_PROGRAM;
    const std::string source = KINGDOMS_SOURCE_DIR;
    std::string script = "set -e; cd '" + work.string() + "'; cp -r '" + source + "/content' content; " +
                         "mkdir -p resources/fonts release; cp -r '" + source + "/content/resources/.' resources/; " +
                         "cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc resources/fonts/; " +
                         "mkdir -p content/fontsnew; cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc content/fontsnew/wryh.ttf; " +
                         "printf '1.0.0.1\\nResources=1.0.0.1\\n2\\nstable\\nExtends=0\\nlocal\\nqd\\n1\\n127.0.0.1:1\\nhttp://127.0.0.1:1\\n' > version; " +
                         "P='" + pack + "'; $P keygen --out keys >/dev/null; " +
                         "$P build content --out build-1 --key keys/content.key --content-version 1.0.0.1 >/dev/null; " +
                         "$P package build-1 --out game.apk --public-key keys/content.pub --version-file version " +
                         "--resources resources >/dev/null; " +
                         "$P release build-1 --out release --program-version 1.0.0.1 --resource-version 1.0.0.1 " +
                         "--resource-url RESOURCE_ROOT >/dev/null; " +
                         "for v in 2 3; do echo \"print('content of release 1.0.0.$v')\" >> content/Lua/GameMain.lua; " +
                         "$P build content --out build-$v --key keys/content.key --content-version 1.0.0.$v >/dev/null; " +
                         "$P release build-$v --out release --program-version 1.0.0.1 --resource-version 1.0.0.$v " +
                         "--resource-url RESOURCE_ROOT >/dev/null; done";
    ASSERT_EQ(Shell("bash -c \"" + Escaped(script) + "\""), 0);
  }
  static void TearDownTestSuite() {
    delete temp_;
    temp_ = nullptr;
  }
  // The command passes through the shell of std::system before bash sees it, and these four
  // characters keep a meaning inside double quotes. A backslash protects them: $v goes out as \$v
  // and reaches bash as $v, to be expanded in the loop there.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    }
    return out;
  }
  static fs::path Work() { return temp_->Path(); }

  // Starts the devserver with `faults` (e.g. "--fail", "/config.cfg=500") and points config.cfg
  // at its content port.
  void StartServers(std::vector<std::string> faults = {}) {
    // Stops the old server first. The assignment below would start the new one while the old one
    // still ran and wrote to the same log.
    servers_.reset();
    // Old ports would end the waiting loop before its first look at the new log.
    httpPort_.clear();
    gamePort_.clear();
    std::vector<std::string> args = {KINGDOMS_DEVSERVER_PROGRAM, "--content", (Work() / "release").string(),
                                     "--schema", (Work() / "content/Config/ptcl.json").string(),
                                     "--script", (Work() / "content/server/game.lua").string()};
    args.insert(args.end(), faults.begin(), faults.end());
    servers_ = std::make_unique<Process>(args, Work() / "devserver.log");
    // Waits at most 200 times 20 ms, about four seconds, and stops as soon as both ports are
    // known.
    for (int i = 0; i < 200 && (httpPort_.empty() || gamePort_.empty()); ++i) {
      std::this_thread::sleep_for(20ms);
      const std::string log = ReadFile(Work() / "devserver.log");
      httpPort_ = PortAfter(log, "content server serving");
      gamePort_ = PortAfter(log, "game server listening");
    }
    ASSERT_FALSE(httpPort_.empty());
    ASSERT_FALSE(gamePort_.empty());
    const std::string root = "http://127.0.0.1:" + httpPort_ + "/res/";
    // Written only now because the address contains the port just read from the log.
    std::ofstream(Work() / "release/config.cfg") << "stable_cdnres_path=" << root << "\nislogEnabled=true\n";
  }
  // Returns the last word of the first line that contains the marker. A line ending in "port 4711"
  // gives "4711". Until the newline is written the result is empty, so a half-written port is not
  // taken.
  static std::string PortAfter(const std::string& log, const std::string& marker) {
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t line = log.find('\n', at);
    if (line == std::string::npos) return {};
    const std::size_t space = log.rfind(' ', line);
    return log.substr(space + 1, line - space - 1);
  }
  // The data folder outlives the client, so a second run with the same name starts from what the
  // first one left.
  std::vector<std::string> ClientArgs(const std::string& data) const {
    return {KINGDOMS_HOST_PROGRAM, "--package", (Work() / "game.apk").string(), "--data-dir", (Work() / data).string(),
            "--startup-url", "http://127.0.0.1:" + httpPort_, "--login-server", "127.0.0.1:" + gamePort_,
            "--answer-dialogs", "--seconds", "30", "--fps", "0"};
  }
  // Runs the client to its end: its exit status and output.
  std::pair<int, std::string> RunClient(const std::string& data) {
    Process client(ClientArgs(data), Work() / (data + ".log"));
    const int status = client.Wait();
    return {status, client.Output()};
  }
  std::string ResourceLine(const std::string& data) const {
    const std::string text = ReadFile(Work() / data / "version.cfg");
    const std::size_t at = text.find("Resources=");
    // If the line ends the file without a newline, the length is larger than the rest, and substr
    // stops at the end of the text.
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }
  // The space after the path keeps a longer path with the same beginning from counting. The log
  // starts empty with each StartServers, so the count covers the current server only.
  int Requests(const std::string& path) const {
    const std::string log = ReadFile(Work() / "devserver.log");
    int count = 0;
    for (std::size_t at = 0; (at = log.find("GET " + path + " ", at)) != std::string::npos; ++at) ++count;
    return count;
  }

  // Static because the suite set-up runs without a fixture object; TearDownTestSuite deletes it.
  static inline ScopedTempFolder* temp_ = nullptr;
  // Belongs to the fixture object, so the server stops at the end of each test.
  std::unique_ptr<Process> servers_;
  std::string httpPort_;
  std::string gamePort_;
};

TEST_F(BootEndToEndTest, AFirstStartAppliesBothPacksAndPlaysTheSessionAndASecondStartFetchesNothing) {
  StartServers();
  auto [status, output] = RunClient("first");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("packs applied 2, game started"), std::string::npos) << output;
  EXPECT_NE(output.find("content of release 1.0.0.3"), std::string::npos) << "the updated scripts run";
  EXPECT_NE(output.find("session: push: bye"), std::string::npos) << "the session with the game server";
  EXPECT_EQ(output.find("could not be opened"), std::string::npos) << "the seven preloaded bundles exist";
  EXPECT_EQ(output.find("main screen:"), std::string::npos) << "the main screen opens";
  EXPECT_EQ(ResourceLine("first"), "Resources=1.0.0.3");
  // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
  EXPECT_TRUE(ReadFile(Work() / "first/AssetBundles/lua.assetbundle") ==
              ReadFile(Work() / "build-3/AssetBundles/lua.assetbundle"));

  // The first start is in the same log, so the second is judged by the difference.
  const int listsBefore = Requests("/res/updates.cfg");
  auto [again, secondOutput] = RunClient("first");
  EXPECT_EQ(again, 0);
  EXPECT_NE(secondOutput.find("packs applied 0, game started"), std::string::npos) << secondOutput;
  EXPECT_EQ(Requests("/res/updates.cfg"), listsBefore) << "a current client does not even fetch the update list";
}

TEST_F(BootEndToEndTest, EachFailingStageShowsItsDialogAndTheButtonQuitsWithTheBootFailure) {
  struct Case {
    const char* path;
    const char* dialog;
  };
  for (const Case& c : {Case{"/config.cfg", "dialog: 启动失败 / 获取启动地址失败！"},
                        Case{"/res/version.cfg", "dialog: 启动失败 / 获取最新版本失败！"},
                        Case{"/res/updates.cfg", "dialog: 启动失败 / 获取版本更新信息失败！"}}) {
    StartServers({"--fail", std::string(c.path) + "=503"});
    // The cases share one folder name; removing it makes each of them a first start.
    fs::remove_all(Work() / "failing");
    auto [status, output] = RunClient("failing");
    EXPECT_EQ(status, 4) << c.path << "\n" << output;
    EXPECT_NE(output.find(c.dialog), std::string::npos) << c.path << "\n" << output;
    EXPECT_EQ(output.find("game started"), std::string::npos) << c.path;
  }
}

TEST_F(BootEndToEndTest, AnInterruptedUpdateResumesAfterTheLastAppliedPack) {
  // Only the second pack has the fault, so the first is applied and recorded before the run fails.
  StartServers({"--drop", "/res/1.0.0.2-1.0.0.3/update.zip=300"});
  auto [status, output] = RunClient("interrupted");
  EXPECT_EQ(status, 4) << output;
  EXPECT_NE(output.find("dialog: 启动失败 / 下载更新包失败！"), std::string::npos) << output;
  EXPECT_EQ(ResourceLine("interrupted"), "Resources=1.0.0.2");

  // The new server has no fault and an empty log, so the request count below covers the resumed
  // run alone.
  StartServers();
  auto [resumed, resumedOutput] = RunClient("interrupted");
  EXPECT_EQ(resumed, 0) << resumedOutput;
  EXPECT_NE(resumedOutput.find("packs applied 1, game started"), std::string::npos) << resumedOutput;
  EXPECT_EQ(Requests("/res/1.0.0.1-1.0.0.2/update.zip"), 0) << "the applied pack is not fetched again";
  EXPECT_EQ(ResourceLine("interrupted"), "Resources=1.0.0.3");
}

TEST_F(BootEndToEndTest, AClientKilledAnywhereInTheUpdateConvergesOnTheNextStart) {
  StartServers({"--delay", "/res/1.0.0.2-1.0.0.3/update.zip=0.05", "--delay", "/res/1.0.0.1-1.0.0.2/update.zip=0.05"});
  // A fixed seed repeats the same six waiting times with the same standard library, though the
  // point reached in the update still varies.
  std::mt19937 random(2026);
  for (int trial = 0; trial < 6; ++trial) {
    const std::string data = "killed-" + std::to_string(trial);
    {
      Process client(ClientArgs(data), Work() / (data + ".log"));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(random)));
      client.Kill();
      // Reaps the killed client before the next one opens the same data folder.
      client.Wait();
    }
    auto [status, output] = RunClient(data);
    EXPECT_EQ(status, 0) << "trial " << trial << "\n" << output;
    EXPECT_EQ(ResourceLine(data), "Resources=1.0.0.3") << "trial " << trial;
    // Each file must equal that of build 3, so a mixture of two releases fails even when the
    // version line is right.
    for (const char* bundle : {"lua.assetbundle", "AssetBundles", "AssetBundles.sig"}) {
      EXPECT_TRUE(ReadFile(Work() / data / "AssetBundles" / bundle) ==
                  ReadFile(Work() / "build-3/AssetBundles" / bundle))
          << "trial " << trial << ": " << bundle;
    }
  }
}

TEST_F(BootEndToEndTest, AReplayedOlderReleaseIsNotUsed) {
  // The server hands out the pack to 1.0.0.2 (correctly signed) as the pack to 1.0.0.3.
  const fs::path real = Work() / "release/res/1.0.0.2-1.0.0.3/update.zip";
  // The real pack is set aside before it is overwritten, because other tests need it.
  fs::copy_file(real, Work() / "held.zip", fs::copy_options::overwrite_existing);
  fs::copy_file(Work() / "release/res/1.0.0.1-1.0.0.2/update.zip", real, fs::copy_options::overwrite_existing);
  StartServers();
  auto [status, output] = RunClient("replayed");
  // Restored as soon as the client has ended, before the results are checked.
  fs::copy_file(Work() / "held.zip", real, fs::copy_options::overwrite_existing);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("The downloaded manifest is of content 1.0.0.2, older than the installed 1.0.0.3"),
            std::string::npos)
      << output;
  // The scripts of both updates print this line, so its absence shows that neither ran.
  EXPECT_EQ(output.find("content of release 1.0.0.2"), std::string::npos) << "the replayed scripts do not run";
  EXPECT_NE(output.find("GameMain.Start"), std::string::npos) << "the package's own content runs";
}

}  // namespace
}  // namespace kingdoms
