// Runs the built viewer with arguments and captures its exit status, standard output and standard error.
#pragma once

#include <string>
#include <vector>

namespace corvane::testing {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

ProgramRun run_viewer_program(const std::vector<std::string>& args);

}  // namespace corvane::testing
