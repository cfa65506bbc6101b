// Runs the built viewer or another program with arguments and a changed environment, to its end or in the
// background, and captures its exit status, standard output and standard error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Variables set (a value) or removed (none) for the program, over the tests' own environment.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program started in the background; killed and reaped when dropped while still running.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const EnvironmentChanges& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // 0 when the program could not be started.
  pid_t pid() const { return pid_; }
  // The exit status (-1 for a signal) once the program has ended, waiting at most `limit`; none if it
  // is still running then.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Its output so far.
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = 0;
  std::optional<int> status_;
  std::string out_name_;
  std::string err_name_;
};

// `argv[0]` is looked up on PATH.
ProgramRun run_program(const std::vector<std::string>& argv, const EnvironmentChanges& environment = {});
ProgramRun run_viewer_program(const std::vector<std::string>& args,
                              const EnvironmentChanges& environment = {});

}  // namespace corvane::testing
