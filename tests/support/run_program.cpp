// Spawns programs with posix_spawnp, their output sent to temporary files that are read back.
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts a program with its output and errors sent to two temporary files, polls for its end and
// reads the files back. Files, unlike pipes, do not fill up and block a child that nobody reads
// from. The destructor deletes them, so out and err must be read while the RunningProgram lives. A
// zero pid_ means that nothing started, and status_ is set once the child has been reaped.
extern char** environ;

namespace corvane::testing {

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string temporary_file(const char* stem) {
  std::string name = std::string("/tmp/corvane-run-") + stem + "-XXXXXX";
  // mkstemp creates the file and replaces the X letters in place. The descriptor is not needed,
  // since the child opens the file by name.
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    close(fd);
  }
  return name;
}

std::vector<std::string> changed_environment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // "PATH=/bin" gives "PATH"; an entry without an equals sign is taken whole.
    const std::string_view name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& [key, value] : changes) {
      changed = changed || key == name;
    }
    // Inherited entries for changed names are left out here, so a new value does not stand beside
    // the old one, and a change without a value removes the variable.
    if (!changed) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [key, value] : changes) {
    if (value) {
      entries.push_back(key + "=" + *value);
    }
  }
  return entries;
}

// The result points into the given strings, which must stay alive and unchanged while it is used.
// The null at the end marks where the list stops for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& text : strings) {
    out.push_back(text.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const EnvironmentChanges& environment)
    : out_name_(temporary_file("out")), err_name_(temporary_file("err")) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // There is no O_CREAT, so this relies on temporary_file having made the file already.
  posix_spawn_file_actions_addopen(&actions, 1, out_name_.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_name_.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = changed_environment(environment);
  std::vector<char*> argument_pointers = pointers(arguments);
  std::vector<char*> variable_pointers = pointers(variables);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argument_pointers[0], &actions, nullptr, argument_pointers.data(),
                   variable_pointers.data()) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram() {
  // A reaped child's pid may be reused by another process, so the signal is sent only while no
  // status is stored.
  if (pid_ != 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(out_name_.c_str());
  std::remove(err_name_.c_str());
}

std::optional<int> RunningProgram::wait(std::chrono::milliseconds limit) {
  // A second call returns the stored status, because a child can be reaped only once.
  if (status_ || pid_ == 0) {
    return status_;
  }
  const auto end = std::chrono::steady_clock::now() + limit;
  // The child is checked before the clock, so a limit of zero still polls once.
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

std::string RunningProgram::out() const {
  return read_all(out_name_);
}

std::string RunningProgram::err() const {
  return read_all(err_name_);
}

ProgramRun run_program(const std::vector<std::string>& argv, const EnvironmentChanges& environment) {
  RunningProgram program(argv, environment);
  ProgramRun run;
  if (program.pid() != 0) {
    // After an hour the status is -1, as for a signal or a failed start, and the destructor then
    // kills the program.
    run.status = program.wait(std::chrono::hours(1)).value_or(-1);
  }
  run.out = program.out();
  run.err = program.err();
  return run;
}

ProgramRun run_viewer_program(const std::vector<std::string>& args, const EnvironmentChanges& environment) {
  std::vector<std::string> argv{CORVANE_VIEWER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, environment);
}

}  // namespace corvane::testing
