// karvo_launch PROGRAM [ARGUMENT]...: starts PROGRAM with the command line a DOS board's batch
// file gives it, PROGRAM's name and the arguments joined with one blank each, as they stand, and
// ends with its exit code. For the whole-run tests, which start karvo.exe from Linux under Wine:
// Wine hands a Windows program its Linux arguments quoted and escaped for a C runtime's argv
// (`"/B\"Night Harbor ][\""`), while KARVO reads the command line's own text, which a board
// writes as `/B"Night Harbor ]["`. This program gets its own arguments back from that quoting,
// and so gives KARVO exactly the command tail that the POSIX build joins from the same arguments.
// Standard input, output and error are handed on. A Ctrl-C that reaches this program (Wine makes
// one of SIGINT) is left to the child, which gets its own.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 125;
  const std::wstring program = argv[1];
  std::wstring line =
      program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
  for (int i = 2; i < argc; ++i) line += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetConsoleCtrlHandler(nullptr, TRUE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return 126;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
