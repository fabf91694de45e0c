#include "platform/host_dirs.h"

#include <cstring>
#include <string_view>

namespace karvo {

namespace {

bool IsSeparator(char byte, bool dos_form) {
  return byte == '/' || (dos_form && byte == '\\');
}

}  // namespace

bool NeedsCurrentDirectory(const ShortText& prefix) {
  return IsDosForm(prefix.View()) && !HasDrive(prefix.View());
}

void ResolveHostDir(Env* env, const DriveMap& drives, const char* cwd, const ShortText& prefix,
                    HostDir* dir) {
  *dir = HostDir();
  dir->prefix = prefix;
  const std::string_view text = prefix.View();
  // A NUL byte would cut the name short and so name another file.
  if (text.find('\0') != std::string_view::npos) {
    dir->failure = kPathNotFound;
    return;
  }
  const bool dos_form = IsDosForm(text);
  dir->dos_form = dos_form;
  size_t cut = text.size();
  while (cut > 0 && !IsSeparator(text[cut - 1], dos_form)) --cut;
  // A drive without a root (C:DATA) is cut after its colon.
  if (cut == 0 && dos_form && HasDrive(text)) cut = 2;
  dir->lead_length = text.size() - cut;
  std::memcpy(dir->lead, text.data() + cut, dir->lead_length);
  if (!dos_form) {
    std::memcpy(dir->directory, text.data(), cut);
    return;
  }
  size_t fixed = 0;
  if (TranslateDosPath(text.substr(0, cut), drives, cwd, dir->directory, sizeof dir->directory,
                       &fixed) != kNoFailure) {
    dir->failure = kPathNotFound;
    return;
  }
  size_t length = std::strlen(dir->directory);
  if (length == 1 && dir->directory[0] == '.') {
    // What is left of a relative path that went up to where it started: the current directory.
    dir->directory[0] = '\0';
    return;
  }
  if (length > 0 && dir->directory[length - 1] != '/') {
    if (length + 1 >= sizeof dir->directory) {
      dir->failure = kPathNotFound;
      return;
    }
    dir->directory[length++] = '/';
    dir->directory[length] = '\0';
  }
  // DOS names have no case: each directory is found as the disk spells it. A missing one is
  // left as given, to fail where a file in it is opened.
  dir->fixed_length = fixed;
  env->ResolveCase(dir->directory, sizeof dir->directory, fixed);
}

int HostFilePath(const HostDir& dir, const char* name, char* path) {
  if (dir.failure != kNoFailure) return dir.failure;
  const size_t name_length = std::strlen(name);
  if (static_cast<size_t>(dir.prefix.Length()) + name_length > ShortText::kMaxLength)
    return kPathNotFound;
  const size_t directory_length = std::strlen(dir.directory);
  if (directory_length + dir.lead_length + name_length >= HostDir::kCapacity) return kPathNotFound;
  std::memcpy(path, dir.directory, directory_length);
  std::memcpy(path + directory_length, dir.lead, dir.lead_length);
  std::memcpy(path + directory_length + dir.lead_length, name, name_length + 1);
  return kNoFailure;
}

}  // namespace karvo
