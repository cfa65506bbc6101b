// The program's own entry: reads the command line and runs the inspection report or the viewer window.
#pragma once

#include <span>
#include <string>

#include "error.h"

namespace corvane {

// `args` are the process arguments after the program's own name.
Result<void> run_viewer(std::span<const std::string> args);

}  // namespace corvane
