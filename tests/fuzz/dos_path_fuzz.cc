// TranslateDosPath on any bytes, under drive mappings and a current directory chosen from sets
// that hold the awkward ones (a trailing '/', the root, a relative mapping, one drive inside
// another, a name that only begins like another, "." and ".." in the current directory, one
// near 255 bytes and one far longer).
//
// Input: a byte choosing the mappings of C and D; one for A and Z, whose bit 6 selects the second
// half of the current directories; one for the current directory and the room given; then the
// DOS path. The invariant: a translation lies inside the selected drive's mapped directory (for a
// path without a drive, the one that holds the current directory; for a relative path outside
// every mapping, below the current directory, and relative), holds no "." or ".." component and
// no '\', fits the room and 255 bytes; or it names nothing (3, with an empty result). A relative
// path without ".." stays below the current directory on its drive too. It must also equal a
// model written from the rules with strings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "tests/fuzz/fuzz_support.h"

namespace karvo::fuzz {
namespace {

const char* const kMappings[] = {nullptr,        "",    "/srv/bbs/c", "/srv/bbs/c/",
                                 "/srv/bbs/c/d", "///", "rel/dir",    "/srv/bbs/cd"};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

const std::string& CurrentDirectory(int index) {
  static const std::string directories[16] = {
      "/srv/bbs/c",
      "/srv/bbs/c/d/work",
      "/srv/bbs/cd",
      "/",
      "/home",
      "",
      "rel/dir",
      "/srv/bbs/c/",
      "/srv/bbs/c/SF/DOOR",
      "/srv/bbs/c/d",
      "/srv/bbs/c/./SF//../DOOR/",
      "/srv/bbs/c/d/../../..",
      "/srv/bbs/cc/X",
      "/home/a/b",
      "/srv/bbs/c/" + std::string(242, 'A'),
      "/srv/bbs/c/d" + Repeated("/a", 150),
  };
  return directories[index];
}

bool Separator(char byte) {
  return byte == '\\' || byte == '/';
}

bool Letter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

std::string Normal(const char* directory) {
  std::string text = directory == nullptr ? "" : directory;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool Inside(const std::string& directory, std::string cwd) {
  while (cwd.size() > 1 && cwd.back() == '/') cwd.pop_back();
  if (directory.empty() || cwd.empty() || cwd[0] != '/') return false;
  if (directory == "/") return true;
  return cwd == directory || cwd.rfind(directory + "/", 0) == 0;
}

// The components of `text` between the separators `separators`, in order.
std::vector<std::string> Components(const std::string& text, const char* separators) {
  std::vector<std::string> components;
  std::string part;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::strchr(separators, text[i]) == nullptr) {
      part += text[i];
      continue;
    }
    if (!part.empty()) components.push_back(part);
    part.clear();
  }
  return components;
}

struct Model {
  bool names = false;
  bool relative = false;  // relative to the current directory, under no mapping
  bool own = false;       // a relative path on the drive that holds the current directory
  std::string root;       // the selected drive's directory
  std::string path;
};

Model Translate(const std::string& dos, const DriveMap& drives, const std::string& cwd) {
  Model model;
  if (dos.size() > 255 || dos.find('\0') != std::string::npos) return model;
  std::string rest = dos;
  std::vector<std::string> components;
  if (dos.size() >= 2 && Letter(dos[0]) && dos[1] == ':') {
    model.root = Normal(drives.drive[(dos[0] >= 'a' ? dos[0] - 'a' : dos[0] - 'A')]);
    rest = dos.substr(2);
  } else {
    for (const char* directory : drives.drive) {
      std::string mapping = Normal(directory);
      if (Inside(mapping, cwd) && mapping.size() > model.root.size()) model.root = mapping;
    }
    if (dos.empty() || !Separator(dos[0])) {
      model.relative = model.root.empty();
      model.own = !model.relative;
    }
    if (model.own) components = Components(Normal(cwd.c_str()).substr(model.root.size()), "/");
  }
  if (!model.relative && model.root.empty()) return model;
  for (const std::string& part : Components(rest, "\\/")) components.push_back(part);
  std::vector<std::string> parts;
  for (const std::string& part : components) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  }
  model.path = model.root;
  for (const std::string& each : parts) {
    if (!model.path.empty() && model.path.back() != '/') model.path += '/';
    model.path += each;
  }
  if (model.relative && model.path.empty())
    model.path.push_back('.');
  else if (!rest.empty() && Separator(rest.back()) && model.path.back() != '/')
    model.path += '/';
  model.names = model.path.size() <= 255;
  return model;
}

}  // namespace
}  // namespace karvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karvo;
  using namespace karvo::fuzz;
  Input input(data, size);
  const uint8_t drives_cd = input.Byte();
  const uint8_t drives_az = input.Byte();
  const uint8_t place = input.Byte();
  DriveMap drives = {};
  drives.drive['C' - 'A'] = kMappings[drives_cd & 7];
  drives.drive['D' - 'A'] = kMappings[(drives_cd >> 3) & 7];
  drives.drive['A' - 'A'] = kMappings[drives_az & 7];
  drives.drive['Z' - 'A'] = kMappings[(drives_az >> 3) & 7];
  const std::string& cwd = CurrentDirectory((place & 7) | ((drives_az >> 6) & 1) << 3);
  const size_t capacity = (place >> 3) == 0 ? 512 : (place >> 3) * 9u;
  const std::string dos = input.Rest();

  const bool drive = dos.size() >= 2 && Letter(dos[0]) && dos[1] == ':';
  Check(IsDosForm(dos) ==
            (drive || (dos.find('\\') != std::string::npos && dos.find('/') == std::string::npos)),
        "IsDosForm");

  // Exactly the room given, so that a write past it is caught by the sanitizer.
  std::vector<char> out(capacity, '?');
  size_t fixed = 12345;
  const int failure = TranslateDosPath(dos, drives, cwd, out.data(), capacity, &fixed);
  Model model = Translate(dos, drives, cwd);
  if (model.path.size() + 1 > capacity) model.names = false;

  if (failure != 0) {
    Check(failure == 3, "a failure is always 3");
    Check(out[0] == '\0' && fixed == 0, "a failure leaves an empty result");
    Check(!model.names, "the model names a file");
    return 0;
  }
  Check(model.names, "the model names nothing");
  const std::string result(out.data(), strnlen(out.data(), capacity));
  Check(result.size() < capacity && result.size() <= 255, "the result fits");
  Check(result == model.path, "the result is not the model's");

  // Inside the selected directory, whatever the model says.
  Check(fixed == model.root.size() && result.compare(0, fixed, model.root) == 0,
        "the result begins with the drive's directory");
  if (model.relative) {
    Check(fixed == 0 && !result.empty() && result[0] != '/', "a relative result stays relative");
  } else {
    Check(result.size() == fixed || result[fixed] == '/' || model.root == "/",
          "the result continues the drive's directory with '/'");
    if (!drive) Check(Inside(model.root, cwd), "the drive holds the current directory");
  }
  // Without "..", a relative path on a drive goes only down from the current directory (when
  // that is written without "." and ".." itself).
  if (model.own) {
    bool down = true;
    for (const std::string& part : Components(cwd, "/")) down = down && part != "." && part != "..";
    for (const std::string& part : Components(dos, "\\/")) down = down && part != "..";
    if (down) {
      const std::string here = Normal(cwd.c_str());
      Check(result.compare(0, here.size(), here) == 0 &&
                (result.size() == here.size() || result[here.size()] == '/' || here == "/"),
            "a relative path without '..' leaves the current directory");
    }
  }
  const std::string_view below = std::string_view(result).substr(fixed);
  Check(below.find('\\') == std::string_view::npos, "a '\\' is left");
  if (model.relative && result == ".") return 0;
  size_t start = 0;
  while (start <= below.size()) {
    size_t end = below.find('/', start);
    if (end == std::string_view::npos) end = below.size();
    const std::string_view component = below.substr(start, end - start);
    Check(component != "." && component != "..", "a '.' or '..' component is left");
    start = end + 1;
  }
  return 0;
}
