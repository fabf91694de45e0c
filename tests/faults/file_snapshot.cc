/*
 * Walks a directory tree into a map from relative path to contents, then compares two such maps
 * and puts the differences into text. Markers in angle brackets replace the contents of a
 * directory, a file too large to read and one that cannot be opened. The map is sorted, so the
 * report comes out in path order.
 */
#include "tests/faults/file_snapshot.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace karvo::testing {

namespace {

// A larger file (a sparse user file of many gigabytes, say) is known by its size alone.
constexpr uintmax_t kLargestRead = 1 << 20;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // `in` is tested because an empty file sets failbit on `bytes` alone, and must give an empty
  // string.
  return in ? bytes.str() : "<unreadable>";
}

std::string Describe(const Snapshot& snapshot, const std::string& path) {
  auto it = snapshot.find(path);
  if (it == snapshot.end()) return "absent";
  if (it->second == "<dir>") return "a directory";
  return std::to_string(it->second.size()) + " bytes";
}

}  // namespace

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = entry.path().lexically_relative(root).generic_string();
    if (entry.is_directory())
      files[path] = "<dir>";
    else if (entry.file_size() > kLargestRead)
      files[path] = "<" + std::to_string(entry.file_size()) + " bytes, not read>";
    else
      files[path] = Contents(entry.path());
  }
  return files;
}

std::string Differences(const Snapshot& expected, const Snapshot& actual) {
  Snapshot all = expected;
  // insert keeps entries already there, so `all` serves only as the union of paths; values are
  // looked up in the two originals.
  all.insert(actual.begin(), actual.end());
  std::string out;
  for (const auto& entry : all) {
    const std::string& path = entry.first;
    auto e = expected.find(path);
    auto a = actual.find(path);
    if (e != expected.end() && a != actual.end() && e->second == a->second) continue;
    out += "  " + path + ": expected " + Describe(expected, path) + ", found " +
           Describe(actual, path) + "\n";
  }
  return out;
}

}  // namespace karvo::testing
