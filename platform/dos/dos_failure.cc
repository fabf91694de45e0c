#include "platform/dos/dos_failure.h"

namespace karvo::dos {

Failure DosFailureOf(uint16_t error, Failure fallback) {
  switch (error) {
    case 0:
      return kNoFailure;
    case 2:   // file not found
    case 18:  // no more files
      return kFileNotFound;
    case 3:     // path not found
    case 15:    // invalid drive
    case 0x35:  // network name not found
    case 0x43:  // network name not found
      return kPathNotFound;
    case 4:
      return kTooManyOpenFiles;
    case 5:     // access denied, also a directory where a file is named
    case 16:    // the current directory
    case 19:    // write-protected disk
    case 32:    // sharing violation: another process's open keeps this one out
    case 0x50:  // the file exists (a create that must make a new one)
      return kAccessDenied;
    case 33:  // a locked region
    case 36:  // the sharing buffer is full
      return kLockViolation;
    case 6:  // invalid handle
      return kFileNotOpen;
    case 0x1D:  // write fault
    case 0x27:  // disk full
      return kDiskWriteError;
    case 0x1E:  // read fault
    case 0x17:  // data error (CRC)
    case 0x1B:  // sector not found
      return kDiskReadError;
    default:
      return fallback;
  }
}

}  // namespace karvo::dos
