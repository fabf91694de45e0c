@echo off
rem KARVO after every call, for a board hosted on Windows: DOSBox or vDos running the board,
rem this file run by the script that starts them once a call is over. Copy it, and change the
rem three lines marked below.
setlocal

rem 1. Where the board's drive C is on Windows (DOSBox: mount c D:\BBS). Leave it out for a
rem    board on a real drive C.
set KARVO_DRIVE_C=D:\BBS

rem 2. The door directory: the Windows directory that holds the board's SFDOORS.DAT.
cd /d D:\BBS\SF\DOORS || exit /b 1

rem 3. The board's name and the sysop's, quotes and all: KARVO reads the quotes itself. In this
rem    file a per cent sign is written twice (100%% Pure BBS).
"C:\KARVO\karvo.exe" /B"Night Harbor ][" /N"Sam Sysop"

rem KARVO's exit code: 0 done, 1 a board file missing, 2 usage, 255 Ctrl-C, 129 the console
rem closed, 143 a log-off or shut-down (KARVO run by a service), other numbers a failed file
rem operation.
exit /b %ERRORLEVEL%
