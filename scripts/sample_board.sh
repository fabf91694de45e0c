# Shared by scripts/demo and scripts/render: building karvo and the board maker, and the sample
# board under demo/ with its callers, laid out as a Linux board or as an emulator's drive C.
# Source it from the repository's root after lib.sh.

# The door command line, as a board on a POSIX system starts karvo.
DOOR_SWITCHES=('/B"Night Harbor ]["' '/N"Sam Sysop"')

# Builds build/karvo and build/karvo-board, configured as scripts/test configures build/.
build_tools() {
  need_packages cmake ninja-build g++ libgtest-dev libgmock-dev
  step "building karvo and karvo-board"
  cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DKARVO_WERROR=ON >/dev/null
  ninja -C build karvo karvo-board
}

# A fresh board directory with a short name: the node record holds at most 28 bytes of the data
# directory's path.
new_board_dir() {
  mktemp -d /tmp/karvo.XXXXXX
}

# call_board DIR N: lays the sample board out in DIR for caller N (the host board rewrites its
# files before every door), then runs karvo in DIR as the board would. Prints karvo's console
# output; returns karvo's exit code.
call_board() {
  local dir=$1 caller=$2 karvo=$PWD/build/karvo
  build/karvo-board "$dir" demo/board.txt "demo/caller-$caller.txt" || return $?
  (cd "$dir" && "$karvo" "${DOOR_SWITCHES[@]}")
}

# call_drive_c_board DRIVE N: lays the sample board out in DRIVE as a DOS emulator's drive C holds
# it (DOS directories in its files, C:\SF\ and so on; its names in lower case on disk), for
# caller N, then runs karvo in the door directory DRIVE/sf/doors (C:\SF\DOORS\) with drive C
# mapped to DRIVE. Prints karvo's console output; returns karvo's exit code.
call_drive_c_board() {
  local drive=$1 caller=$2 karvo=$PWD/build/karvo
  build/karvo-board --drive "C=$drive" --lower-case-names "$drive/sf/doors" \
    demo/board.txt demo/drive-c.txt "demo/caller-$caller.txt" || return $?
  (cd "$drive/sf/doors" && KARVO_DRIVE_C=$drive "$karvo" "${DOOR_SWITCHES[@]}")
}
