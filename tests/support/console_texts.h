// The console texts of the program as the tests expect them, each line ending in "\n".
#pragma once

namespace karvo::testing {

// The nine usage lines; the plain usage screen is an empty line and these.
inline constexpr char kUsageLines[] =
    "  Command line usage is : KARVO /B\"Board Name\" /N\"Sysop Name\"\n"
    "\n"
    "  /N or -N is used for any name you do not want displayed as being\n"
    "  the last caller.  ie: /N\"Joe Caller\"\n"
    "\n"
    "  /B or -B is used for your BBS name that you want displayed.\n"
    "  ie: /B\"Night Harbor ][\"\n"
    "\n"
    "  /?, -?, /H, or -H is used to display this screen.\n";

inline constexpr char kDoorFileMissing[] =
    " SFDOORS.DAT file not found!!  It must reside in the same\n"
    " directory as KARVO is or is called from!!  Halting...\n";

// The seven closing lines of a successful run.
inline constexpr char kClosingLines[] =
    "\n"
    "Thank you for using KARVO.\n"
    "\n"
    "KARVO bulletin maker, from the KARVO Door Works\n"
    "Written by the KARVO developers\n"
    "Netmail: KARVO Door Works, 1:999/999 (FidoNet)\n"
    "Internet: karvo@karvo.invalid\n";

}  // namespace karvo::testing
