// Process start-up: hands the arguments to the entry and turns a returned error into "Error: " with its debug
// form on standard error and exit status 1.
#include <string>
#include <vector>

#include "entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  auto result = corvane::run_viewer(args);
  if (!result) {
    corvane::report_error(result.error());
    return 1;
  }
  return 0;
}
