// Everything a run can leave behind in a directory tree, taken in one piece: comparing two
// snapshots compares every file's bytes and shows any file that came or went.
#pragma once

#include <map>
#include <string>

namespace karvo::testing {

// Every file and directory under `root`, by path relative to it: a file's bytes, or "<dir>" for
// a directory. A file of more than 1 MiB is known by its size alone.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& root = ".");

// The paths whose entries differ, one a line, with their sizes; empty when the two are equal.
std::string Differences(const Snapshot& expected, const Snapshot& actual);

}  // namespace karvo::testing
