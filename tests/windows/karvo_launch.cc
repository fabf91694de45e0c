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

#include <cstdio>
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
  // Wine, with a hundred programs starting at once, now and then fails a start with
  // ERROR_INTERNAL_ERROR: that start is tried again, as a board's batch file never needs to.
  constexpr int kStartTries = 5;
  PROCESS_INFORMATION process = {};
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kStartTries) {
      std::fprintf(stderr, "karvo_launch: cannot start %ls: error %lu\n", program.c_str(), error);
      return 126;
    }
    Sleep(200);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
