// karvo: rebuilds the board's statistics bulletin after a call.
#include "driver/run.h"
#include "platform/runtime.h"
#ifdef _WIN32
#include "platform/windows/windows_env.h"
#else
#include "platform/posix/posix_env.h"
#endif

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
