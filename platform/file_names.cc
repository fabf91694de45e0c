/*
 * Turns a file's path into the name of a temporary or backup file beside it, and recognises such
 * names again in a directory listing. LeftoverName and IsLeftoverOf each branch on the form: the
 * long one appends a tag and random bytes to the whole name, while the DOS one replaces the name
 * and keeps only the extension. Nothing is stored between calls, so whatever a later run learns
 * about a leftover has to come from the name itself. Building and parsing therefore share the same
 * constants and the same alphabet check, and a change to one side must be matched in the other.
 */
#include "platform/file_names.h"

#include <cstring>
#include <initializer_list>

#include "platform/name_case.h"

namespace karvo {

namespace {

constexpr char kRandomBytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Leaves out the terminating NUL, giving 62 choices, so a NUL is never drawn.
constexpr unsigned kRandomChoices = sizeof kRandomBytes - 1;

bool IsRandomByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

const char* TagOf(Leftover kind) {
  return kind == Leftover::kTemporary ? kTemporaryTag : kBackupTag;
}

bool AllRandomBytes(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!IsRandomByte(bytes[i])) return false;
  return true;
}

char DosKindLetter(Leftover kind) {
  return kind == Leftover::kTemporary ? 'N' : 'O';
}

// Where the last component of `path` begins: after its last '/' or '\\' or a drive's colon.
size_t NameStart(const char* path) {
  // Stays 0 for a bare name. A path ending in a separator gives its full length, so the name found
  // there is empty.
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i)
    if (path[i] == '/' || path[i] == '\\' || path[i] == ':') start = i + 1;
  return start;
}

// The extension of the name `name` (after its last dot, without it; "" when it has none).
const char* ExtensionOf(const char* name) {
  // Pass the last component only: in a whole path, a dot in a directory name could be taken for
  // the extension's.
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? name + std::strlen(name) : dot + 1;
}

// The DOS form: the directory of `base`, "~K", the kind's letter, five random bytes, and the
// base's own extension.
bool DosLeftoverName(const char* base, Leftover kind, const char* random, char* out,
                     size_t capacity) {
  const size_t directory = NameStart(base);
  if (base[directory] == '\0' || !AllRandomBytes(random, kDosLeftoverRandomLength)) return false;
  const char* extension = ExtensionOf(base + directory);
  const size_t extension_length = std::strlen(extension);
  if (extension_length > 3) return false;
  // Two lead bytes, the kind's letter and five random bytes: 8, the most a DOS name has before its
  // dot.
  const size_t stem = sizeof kDosLeftoverLead - 1 + 1 + kDosLeftoverRandomLength;
  // The dot is counted only along with an extension. C:\SF\ALL.BBS gives 6 + 8 + 4 = 18, so `out`
  // needs 19 bytes.
  const size_t length = directory + stem + (extension_length > 0 ? 1 + extension_length : 0);
  if (length + 1 > capacity) return false;
  // Holds at most 8 + 1 + 3 = 12 bytes. The name is put together here first because `extension`
  // points into `base`, which `out` may overlap.
  char name[16];
  size_t at = 0;
  std::memcpy(name, kDosLeftoverLead, sizeof kDosLeftoverLead - 1);
  at += sizeof kDosLeftoverLead - 1;
  name[at++] = DosKindLetter(kind);
  std::memcpy(name + at, random, kDosLeftoverRandomLength);
  at += kDosLeftoverRandomLength;
  if (extension_length > 0) {
    name[at++] = '.';
    std::memcpy(name + at, extension, extension_length);
    at += extension_length;
  }
  std::memmove(out, base, directory);
  std::memcpy(out + directory, name, at);
  out[directory + at] = '\0';
  return true;
}

// Whether the file name `entry` has the DOS form; its kind and extension if so.
bool ParseDosLeftoverName(const char* entry, Leftover* kind, const char** extension) {
  const size_t lead = sizeof kDosLeftoverLead - 1;
  if (!SameNameIgnoringCase(entry, kDosLeftoverLead, lead)) return false;
  const char letter = entry[lead];
  if (letter != 'N' && letter != 'n' && letter != 'O' && letter != 'o') return false;
  const char* random = entry + lead + 1;
  if (std::strlen(random) < kDosLeftoverRandomLength ||
      !AllRandomBytes(random, kDosLeftoverRandomLength))
    return false;
  const char* rest = random + kDosLeftoverRandomLength;
  // After the random bytes comes either the end or a dot with one to three bytes; a bare trailing
  // dot is refused, as the builder never writes one.
  if (*rest != '\0' && (*rest != '.' || rest[1] == '\0' || std::strlen(rest + 1) > 3)) return false;
  *kind = letter == 'N' || letter == 'n' ? Leftover::kTemporary : Leftover::kBackup;
  *extension = *rest == '\0' ? rest : rest + 1;
  return true;
}

}  // namespace

bool LeftoverName(const char* base, Leftover kind, const char* random, char* out, size_t capacity,
                  LeftoverForm form) {
  if (form == LeftoverForm::kDos) return DosLeftoverName(base, kind, random, out, capacity);
  const size_t length = std::strlen(base);
  // The suffix is 11 + 6 = 17 bytes, so ALL.BBS needs 7 + 17 + 1 = 25.
  if (length + kLeftoverSuffixLength + 1 > capacity) return false;
  if (!AllRandomBytes(random, kLeftoverRandomLength)) return false;
  // memmove allows `out` to be `base` itself, extending the name in place.
  std::memmove(out, base, length);
  std::memcpy(out + length, TagOf(kind), kLeftoverTagLength);
  std::memcpy(out + length + kLeftoverTagLength, random, kLeftoverRandomLength);
  out[length + kLeftoverSuffixLength] = '\0';
  return true;
}

bool ParseLeftoverName(const char* name, size_t* base_length, Leftover* kind) {
  const size_t length = std::strlen(name);
  // A name that is all suffix is refused too, so the base has at least one byte and the reads from
  // `tag` stay inside the name.
  if (length <= kLeftoverSuffixLength) return false;
  const size_t base = length - kLeftoverSuffixLength;
  const char* tag = name + base;
  for (size_t i = 0; i < kLeftoverRandomLength; ++i)
    if (!IsRandomByte(tag[kLeftoverTagLength + i])) return false;
  for (Leftover each : {Leftover::kTemporary, Leftover::kBackup}) {
    // Both tags have the same length, so one offset serves for either. The tag must match in exact
    // case, unlike the base name in IsLeftoverOf.
    if (std::memcmp(tag, TagOf(each), kLeftoverTagLength) != 0) continue;
    *base_length = base;
    *kind = each;
    return true;
  }
  return false;
}

bool IsLeftoverOf(const char* entry, const char* file_name, Leftover* kind, size_t* base_length,
                  LeftoverForm form) {
  if (form == LeftoverForm::kDos) {
    const char* extension = nullptr;
    // `kind` is set here before the extension is compared, so it means something to the caller
    // only when the result is true.
    if (!ParseDosLeftoverName(entry, kind, &extension)) return false;
    const char* own = ExtensionOf(file_name);
    const size_t length = std::strlen(own);
    *base_length = 0;
    // Only the extension ties a DOS leftover to its file: ~KNk3Xz9.BBS matches ALL.BBS and any
    // other .BBS name alike.
    return std::strlen(extension) == length && SameNameIgnoringCase(extension, own, length);
  }
  size_t base = 0;
  if (!ParseLeftoverName(entry, &base, kind)) return false;
  *base_length = base;
  return std::strlen(file_name) == base && SameNameIgnoringCase(entry, file_name, base);
}

const char* LeftoverRandomOf(const char* leftover, LeftoverForm form) {
  if (form == LeftoverForm::kDos) {
    const char* name = leftover + NameStart(leftover);
    Leftover kind = Leftover::kTemporary;
    const char* extension = nullptr;
    if (!ParseDosLeftoverName(name, &kind, &extension)) return nullptr;
    // This sizeof includes the lead's NUL, and the extra 1 steps over the kind's letter: 3 bytes
    // in. The result points into `leftover` and the extension may follow it directly, so read just
    // five bytes.
    return name + sizeof kDosLeftoverLead;
  }
  const size_t length = std::strlen(leftover);
  return length < kLeftoverRandomLength ? nullptr : leftover + length - kLeftoverRandomLength;
}

// Writes `bits` in base 62, lowest digit first: 63 gives 1, 1, 0, 0, 0, 0, which is BBAAAA. Values
// that differ by a multiple of 62^6 give the same six bytes. No NUL is added.
void LeftoverRandom(unsigned long long bits, char (&random)[kLeftoverRandomLength]) {
  for (char& byte : random) {
    byte = kRandomBytes[bits % kRandomChoices];
    bits /= kRandomChoices;
  }
}

}  // namespace karvo
