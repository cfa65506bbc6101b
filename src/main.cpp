// Process start-up: hands the arguments to the entry and turns a returned error into "Error: " with its debug
// form on standard error and exit status 1.
#include <cstdio>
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
    const std::string text = "Error: " + result.error().debug_form() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
  }
  return 0;
}
