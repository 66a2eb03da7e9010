// A test helper: runs one of the built programs as a user would, in a given folder, and answers
// its exit status and what it printed (standard output and standard error, interleaved).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kingdoms::testing {

struct ProgramRun {
  int exitCode = -1;   // -1 when the program was ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string output;  // standard output and standard error
};

// A program started in the background; Wait() collects it like RunProgram does.
class StartedProgram {
 public:
  // REQUIRES: `args[0]` is the program's path. `environment` entries ("NAME=value") replace or
  // add to the test's environment; "NAME" alone removes NAME.
  StartedProgram(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& environment)
      : outputPath_(folder + "/.program-output-" + std::to_string(::getpid())) {
    child_ = ::fork();
    if (child_ != 0) return;
    const int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    for (const std::string& entry : environment) {
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram() {
    if (child_ > 0) {
      if (!ended_) ::kill(child_, SIGKILL);
      (void)Wait();
    }
  }

  void Signal(int signal) const {
    if (!ended_) ::kill(child_, signal);
  }

  // Whether the program has ended (without waiting for it).
  bool Exited() {
    if (!ended_) ended_ = ::waitpid(child_, &status_, WNOHANG) == child_;
    return ended_;
  }

  ProgramRun Wait() {
    ProgramRun run;
    while (!ended_ && ::waitpid(child_, &status_, 0) < 0) {
    }
    const int status = status_;
    child_ = -1;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    std::ifstream in(outputPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    ::unlink(outputPath_.c_str());
    return run;
  }

 private:
  std::string outputPath_;
  pid_t child_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& folder = ".",
                             const std::vector<std::string>& environment = {}) {
  return StartedProgram(args, folder, environment).Wait();
}

}  // namespace kingdoms::testing
