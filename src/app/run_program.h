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

// REQUIRES: `args[0]` is the program's path. `environment` entries ("NAME=value") replace or add
// to the test's environment; "NAME" alone removes NAME.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& folder = ".",
                             const std::vector<std::string>& environment = {}) {
  const std::string outputPath = folder + "/.program-output";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  ProgramRun run;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  std::ifstream in(outputPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  ::unlink(outputPath.c_str());
  return run;
}

}  // namespace kingdoms::testing
