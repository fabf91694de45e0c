// karvo_hold_file open|lock PATH MS READY: another process that holds PATH for MS milliseconds,
// for the tests of WindowsEnv. `open` holds it open as a program showing it would, without
// FILE_SHARE_DELETE, so that Windows refuses to replace it; `lock` holds a lock on the whole of it
// as another run holds KARVO.LCK. READY is created once PATH is held.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const bool lock = std::strcmp(argv[1], "lock") == 0;
  const DWORD share =
      lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  HANDLE file =
      CreateFileA(argv[2], lock ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, share, nullptr,
                  lock ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  OVERLAPPED whole = {};
  if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return 4;
  HANDLE ready = CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 5;
  CloseHandle(ready);
  Sleep(static_cast<DWORD>(std::atoi(argv[3])));
  CloseHandle(file);
  return 0;
}
