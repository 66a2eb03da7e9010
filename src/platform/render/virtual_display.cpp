/*
 * Runs a private X server as a child process and drives it by running command-line tools against
 * it. Start picks a display number, launches the server and records its process id and display
 * name. Run then starts a tool with that name in its environment and hands back what it printed
 * and its exit code. The search, pointer, keyboard and resize methods are argument lists for Run,
 * and they report success by that exit code. Capture passes the tool's output to DecodeWindowDump,
 * which depends on nothing but the bytes it gets.
 */
#include "platform/render/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>

// POSIX leaves this declaration to the program; Run copies these entries for each tool.
extern char** environ;

namespace kingdoms::testing {
namespace {

constexpr std::size_t kDumpHeaderFields = 25;  // 32-bit fields, most significant byte first
constexpr std::size_t kDumpColorBytes = 12;    // one colour map entry
constexpr std::uint32_t kTrueColor = 4;
constexpr std::uint32_t kDirectColor = 5;
constexpr std::uint32_t kPixmapFormatZ = 2;

// The caller makes sure that four bytes exist from `at`. The cast to an unsigned byte keeps values
// above 127 from being sign-extended: 00 00 01 02 gives 258.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// A channel of `pixel` selected by `mask`, scaled to 0..255.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  // An empty mask would make the shift 32 bits wide and the divisor zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  // With mask 0xF800 the shift is 11 and the maximum 31, so a stored 31 becomes 255 and 16 becomes
  // 131.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool VirtualDisplay::ServerInstalled() { return access(kServer, X_OK) == 0; }

bool VirtualDisplay::ToolsInstalled() {
  return ServerInstalled() && access(kInputTool, X_OK) == 0 && access(kCaptureTool, X_OK) == 0;
}

bool VirtualDisplay::Start(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Numbers stay within 100 to 899. Process id 1000 starts at 100 + 7000 % 800 = 700, then tries
    // 701, and so on; neighbouring process ids start seven apart.
    const int number = 100 + (static_cast<int>(getpid()) * 7 + attempt) % 800;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // A socket file already there means the number is taken. It would also end the wait below
    // before this server was ready.
    if (access(socket.c_str(), F_OK) == 0) continue;
    pid_ = fork();
    if (pid_ == 0) {
      const std::string name = ":" + std::to_string(number);
      // -noreset: the server does not start over each time its last client leaves, which would
      // refuse the connections of the next one for a moment.
      execl(kServer, kServer, name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
      // the buffers copied from the parent.
      _exit(127);
    }
    // Up to five seconds for the server's socket, unless the server gives up first.
    for (int wait = 0; wait < 500; ++wait) {
      // This also reaps a server that has exited. Setting pid_ to -1 then skips the Stop below,
      // and the next number is tried.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (access(socket.c_str(), F_OK) == 0) {
        display_ = ":" + std::to_string(number);
        return true;
      }
      usleep(10000);
    }
    // The server is alive but made no socket in time, so it is ended before another one starts.
    if (pid_ > 0) Stop();
  }
  return false;
}

// Waiting after the signal reaps the child, so no zombie is left. A second call finds pid_ at -1
// and signals nothing, which lets the destructor follow an explicit Stop.
void VirtualDisplay::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  display_.clear();
}

// The exit code stays -1 when the pipe or the spawn fails, so callers see the same failure as for
// a tool that reports an error.
VirtualDisplay::ToolRun VirtualDisplay::Run(const std::vector<std::string>& args) const {
  ToolRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The tool talks to this display only.
  std::vector<std::string> environment = {"DISPLAY=" + display_};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("DISPLAY=", 0) != 0) environment.emplace_back(*entry);
  }
  // The pointers are taken once `environment` is complete, because growing the vector could move
  // its strings and leave them dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop would never see the end of the output.
  close(pipeEnds[1]);
  if (spawned == 0) {
    // The output is drained before waitpid: a tool that fills the pipe, as a window dump can,
    // would otherwise block while the parent waits for it.
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, std::size_t(got));
    int status = 0;
    waitpid(child, &status, 0);
    // A tool ended by a signal has no exit code and counts as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeEnds[0]);
  return run;
}

unsigned long VirtualDisplay::FindWindow(const std::string& title) const {
  // The tool matches names by regular expression; the anchors keep "kingdoms" from finding
  // "kingdoms test".
  const ToolRun run = Run({kInputTool, "search", "--onlyvisible", "--name", "^" + title + "$"});
  if (run.exitCode != 0) return 0;
  // Parsing stops at the first line break, so the first of several ids is taken; output without
  // digits gives 0.
  return std::strtoul(run.output.c_str(), nullptr, 10);
}

bool VirtualDisplay::MovePointer(unsigned long window, int x, int y) const {
  return Run({kInputTool, "mousemove", "--window", std::to_string(window), std::to_string(x),
              std::to_string(y)})
             .exitCode == 0;
}

bool VirtualDisplay::Click(unsigned long window, int x, int y, int button) const {
  // The server takes the motion before the button, in the order sent.
  return Run({kInputTool, "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click",
              std::to_string(button)})
             .exitCode == 0;
}

bool VirtualDisplay::MovePointerOnScreen(int x, int y) const {
  return Run({kInputTool, "mousemove", std::to_string(x), std::to_string(y)}).exitCode == 0;
}

bool VirtualDisplay::Resize(unsigned long window, int width, int height) const {
  return Run({kInputTool, "windowsize", std::to_string(window), std::to_string(width),
              std::to_string(height)})
             .exitCode == 0;
}

bool VirtualDisplay::Type(const std::string& text) const { return Run({kInputTool, "type", text}).exitCode == 0; }

bool VirtualDisplay::PressKey(const std::string& key) const { return Run({kInputTool, "key", key}).exitCode == 0; }

VirtualDisplay::Picture VirtualDisplay::Capture(unsigned long window) const {
  const ToolRun run = Run({kCaptureTool, "-silent", "-id", std::to_string(window)});
  if (run.exitCode != 0) return {};
  return DecodeWindowDump(run.output);
}

VirtualDisplay::Picture DecodeWindowDump(const std::string& bytes) {
  if (bytes.size() < kDumpHeaderFields * 4) return {};
  std::uint32_t field[kDumpHeaderFields];
  for (std::size_t i = 0; i < kDumpHeaderFields; ++i) field[i] = BigEndian32(bytes, i * 4);
  const std::uint32_t headerSize = field[0], format = field[2], width = field[4], height = field[5];
  const bool lsbFirst = field[7] == 0;
  const std::uint32_t bitsPerPixel = field[11], bytesPerLine = field[12];
  const std::uint32_t visual = field[13], red = field[14], green = field[15], blue = field[16], colors = field[19];
  // The size limit keeps the RGBA buffer at 16384 × 16384 × 4 bytes, or 1 GiB, at most.
  if (format != kPixmapFormatZ || (visual != kTrueColor && visual != kDirectColor) ||
      (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    return {};
  }
  const std::size_t pixelBytes = bitsPerPixel / 8;
  // Pixels follow the header and the colour map: a 112-byte header with 256 entries puts them at
  // 112 + 256 × 12 = 3184.
  const std::size_t start = std::size_t(headerSize) + std::size_t(colors) * kDumpColorBytes;
  // The order matters. The first test rules out a zero bytesPerLine before the division, and the
  // second keeps the subtraction from wrapping below zero.
  if (bytesPerLine < width * pixelBytes || start > bytes.size() ||
      (bytes.size() - start) / bytesPerLine < height) {
    return {};
  }
  VirtualDisplay::Picture picture;
  picture.width = int(width);
  picture.height = int(height);
  picture.rgba.resize(std::size_t(width) * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Rows step by bytesPerLine, which may include padding after the last pixel.
      const std::size_t at = start + y * bytesPerLine + x * pixelBytes;
      std::uint32_t pixel = 0;
      for (std::size_t b = 0; b < pixelBytes; ++b) {
        const auto byte = std::uint32_t(static_cast<std::uint8_t>(bytes[at + b]));
        // Bytes 11 22 33 (hex) become 0x332211 with the least significant byte first, else
        // 0x112233.
        pixel |= lsbFirst ? byte << (8 * b) : byte << (8 * (pixelBytes - 1 - b));
      }
      std::uint8_t* out = &picture.rgba[(y * width + x) * 4];
      out[0] = Channel(pixel, red);
      out[1] = Channel(pixel, green);
      out[2] = Channel(pixel, blue);
      out[3] = 255;
    }
  }
  return picture;
}

}  // namespace kingdoms::testing
