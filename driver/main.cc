// karvo: rebuilds the board's statistics bulletin after a call.
#include "driver/run.h"
#include "platform/posix_env.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  karvo::PosixEnv env(argc, argv);
  karvo::StartRun(&env);
  karvo::RunProgram();
}
