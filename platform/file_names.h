// Every file name the program uses, as the host board and KARVO spell them. A name is joined to
// a directory prefix from a host file; SFDOORS.DAT is in the current directory.
#pragma once

namespace karvo {

inline constexpr char kDoorFileName[] = "SFDOORS.DAT";      // the door information file
inline constexpr char kNodeFileName[] = "SFNODE.DAT";       // in HostDataPath
inline constexpr char kSystemFileName[] = "SFSYSTEM.DAT";   // in DataPath
inline constexpr char kUserFileName[] = "SFUSERS.DAT";      // in DataPath
inline constexpr char kLastCallerFileName[] = "KARVO.DAT";  // in DataPath
inline constexpr char kPlainBulletinName[] = "ALL.BBS";     // in BulletinPath
inline constexpr char kColourBulletinName[] = "ALL.CLR";    // in BulletinPath
// The board lock, in DataPath and in BulletinPath: runs that share a directory take turns.
inline constexpr char kBoardLockName[] = "KARVO.LCK";

}  // namespace karvo
