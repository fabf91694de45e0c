// karvo: rebuilds the board's statistics bulletin after a call.
#include "driver/run.h"
#include "platform/runtime.h"
#if defined(KARVO_DOS)
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_env.h"
#elif defined(_WIN32)
#include "platform/windows/windows_env.h"
#else
#include "platform/posix/posix_env.h"
#endif

#if defined(KARVO_DOS)
// KARVO.EXE: the start-up code calls this; the parameters are the program segment prefix's
// command tail.
extern "C" int DosMain() {
  karvo::DosEnv env;
  karvo::StartRun(&env);
  karvo::RunProgram();
}
#else
int main(int argc, char** argv) {
#ifdef _WIN32
  // The parameters are the command line's own text, quotes and all, not the C runtime's argv.
  (void)argc;
  (void)argv;
  karvo::WindowsEnv env;
#else
  karvo::PosixEnv env(argc, argv);
#endif
  karvo::StartRun(&env);
  karvo::RunProgram();
}
#endif
