// The program's own entry: reads the command line and runs the inspection report or the viewer window.
#pragma once

#include <span>
#include <string>

#include "error.h"

namespace corvane {

// `args` are the process arguments after the program's own name. The report's result is returned; the
// window's path never returns: it reports its own failure and ends the process (status 0 or 1).
Result<void> run_viewer(std::span<const std::string> args);

// "Error: " and the error's debug form, then a line end, on standard error.
void report_error(const Error& error);

}  // namespace corvane
