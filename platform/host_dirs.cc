#include "platform/host_dirs.h"

#include <cstring>
#include <string_view>

#include "platform/run_state.h"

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
  // DOS names have no case: each directory is found as the disk spells it, once, since it is
  // also used without a file name joined to it. A missing one is left as given, to fail where a
  // file in it is opened.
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

using namespace run_state;  // `run`, the state of the run

const HostDir& run_state::HostDirOf(const ShortText& prefix) {
  for (int i = 0; i < run.host_dir_count; ++i)
    if (run.host_dirs[i].prefix == prefix) return run.host_dirs[i];
  if (IsDosForm(prefix.View()) && !run.drives_read) {
    ReadDriveMap([](char letter) { return run.env->DosDrive(letter); }, &run.drives);
    run.drives_read = true;
  }
  if (NeedsCurrentDirectory(prefix) && !run.cwd_read) {
    if (run.env->CurrentDirectory(run.cwd, sizeof run.cwd) != kNoFailure) run.cwd[0] = '\0';
    run.cwd_read = true;
  }
  // More prefixes than a run has: the last slot is made anew.
  const int index = run.host_dir_count < kHostDirCount ? run.host_dir_count++ : kHostDirCount - 1;
  ResolveHostDir(run.env, run.drives, run.cwd, prefix, &run.host_dirs[index]);
  return run.host_dirs[index];
}

int run_state::RunFilePath(const ShortText& prefix, const char* name, char* path) {
  const HostDir& dir = HostDirOf(prefix);
  int failure = HostFilePath(dir, name, path);
  // The file's own name, from the drive's own directory on, so that the listings read for the
  // prefix's directories are used. A POSIX-form name is left to the env: an exact one costs
  // nothing there.
  if (failure == kNoFailure && dir.dos_form)
    run.env->ResolveCase(path, kPathCapacity, dir.fixed_length);
  return failure;
}

}  // namespace karvo
