// Running the program: the process entry and the headless runs of tools, tests and
// benchmarks all start it here, so that what it needs early is started the same way.
#pragma once

#include "device/inspect.h"
#include "window/headless.h"

namespace quenlith::entry {

// Builds the font catalogue first (before the stage takes any memory; the first font then
// costs no frame) and runs wWinMain with an empty command line; returns its exit code.
int runProgram();

// The same without a display, for as long as the call lasts: every presented frame and
// message box goes to the observer, which may close the window as a user would. The
// program's device takes the options given.
int runProgramHeadless(platform::HeadlessObserver* observer,
                       const device::Options& options = device::Options());

}  // namespace quenlith::entry
