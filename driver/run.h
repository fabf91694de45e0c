// The whole run: switch rule, usage screens, intake, bulletins, closing lines, exit code.
#pragma once

namespace karvo {

// Runs the program on the run-time services started by StartRun; never returns (EndRun).
[[noreturn]] void RunProgram();

}  // namespace karvo
