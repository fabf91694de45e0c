@ECHO OFF
REM KARVODR.BAT: KARVO as a door of a DOS board, run after every call. The
REM board runs it as it runs a door's batch file (from its events or its door
REM setup, once it has written the node's SFDOORS.DAT). Copy it and change the
REM lines marked below. A board of several nodes gives each node a copy of its
REM own (KARVODR1.BAT, KARVODR2.BAT), each with that node's door directory.

REM 1. The drive and the door directory, the one with the node's SFDOORS.DAT.
REM    KARVO finds the other files in the directories the board's files give.
C:
CD \SF\DOORS

REM 2. Where KARVO.EXE is (the zip unpacked to C:\KARVO\), and 3. the board's
REM    name and the sysop's, quotes and all: KARVO reads the quotes itself. In
REM    this file a per cent sign is written twice (100%% Pure BBS); keep < > |
REM    out of the names, and the whole line within 127 characters.
C:\KARVO\KARVO.EXE /B"Night Harbor ][" /N"Sam Sysop"

REM The board sees KARVO's exit code as this file's ERRORLEVEL: 0 done, 1 a
REM board file missing, 2 usage, 255 Ctrl-C or Ctrl-Break, other numbers a
REM failed file operation (Runtime error NNN). Nothing may run after KARVO.EXE
REM here, or the board sees that program's code instead.
