// SFNODE.DAT, SFSYSTEM.DAT and SFUSERS.DAT through ReadHostRecords: any bytes as the node and
// system files, any size of user file.
//
// Input: a byte of flags, the lengths of the node and system files, five bytes of user-file size,
// then the node file's and the system file's bytes. The system and user files are put where the
// node record's DataPath says. Each field must be what its offset and type give, a text cut at
// the record's end; a missing file is reported as missing, a short record gives 100, and
// no host file may change or be opened for writing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "tests/faults/file_snapshot.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_env.h"

namespace karvo::fuzz {
namespace {

constexpr size_t kRecord = 256;

unsigned At(const std::string& record, size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

uint32_t LittleEndian(const std::string& record, size_t offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | At(record, offset + i);
  return value;
}

// The file a run may look for: `prefix` + `name`, when it can exist at all.
bool Placeable(const std::string& prefix, const std::string& name) {
  return prefix.find('\0') == std::string::npos && prefix.size() + name.size() <= 255;
}

}  // namespace
}  // namespace karvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karvo;
  using namespace karvo::fuzz;
  Input input(data, size);
  const uint8_t flags = input.Byte();
  const bool no_node = flags & 0x01;
  const bool no_system = flags & 0x02;
  const bool no_users = flags & 0x04;
  const bool users_directory = flags & 0x08;
  static const std::string kHostPaths[] = {"", "h/", "h", std::string(246, 'p')};
  const std::string host_path = kHostPaths[(flags >> 4) & 3];
  // Shorter than a record with bit 7 of the length byte, else a record and a few bytes more.
  const uint8_t node_length = input.Byte();
  const uint8_t system_length = input.Byte();
  auto length_of = [](uint8_t b) { return b & 0x80 ? (b & 0x7F) * 2u : kRecord + (b & 0x0F); };
  uint64_t users_size = 0;
  for (int i = 0; i < 5; ++i) users_size |= static_cast<uint64_t>(input.Byte()) << (8 * i);
  std::string node = input.Bytes(length_of(node_length));
  std::string system = input.Bytes(length_of(system_length));
  // Paths stay inside the scratch directory, and in POSIX form: a "\\" or a drive's ":" would
  // make a DOS path of a prefix, whose translation has a fuzz target of its own.
  for (char& byte : node)
    if (byte == '/' || byte == '\\' || byte == ':') byte = '_';

  const ScratchScope scratch;
  Check(PutFile("SFDOORS.DAT", std::string(8, '\r') + host_path + "\r"), "cannot write the door");
  mkdir("h", 0755);
  const std::string node_path = host_path + "SFNODE.DAT";
  // Only the first record counts.
  const std::string node_record = node.substr(0, kRecord);
  const std::string system_record = system.substr(0, kRecord);
  const std::string data_path = node.size() >= kRecord ? TextAt(node_record, 18) : "";
  if (!no_node && Placeable(host_path, "SFNODE.DAT"))
    Check(PutFile(node_path, node), "cannot write SFNODE.DAT");
  const bool system_there = !no_system && Placeable(data_path, "SFSYSTEM.DAT");
  if (system_there) Check(PutFile(data_path + "SFSYSTEM.DAT", system), "cannot write SFSYSTEM.DAT");
  const bool users_there = !no_users && Placeable(data_path, "SFUSERS.DAT");
  if (users_there) {
    std::string users_path = data_path + "SFUSERS.DAT";
    if (users_directory) {
      mkdir(users_path.c_str(), 0755);
    } else {
      Check(PutFile(users_path, ""), "cannot write SFUSERS.DAT");
      Check(truncate(users_path.c_str(), static_cast<off_t>(users_size)) == 0,
            "cannot size SFUSERS.DAT");
    }
  }
  const testing::Snapshot before = testing::TakeSnapshot();

  TestEnv env;
  HostData host;
  MissingHostFile missing = MissingHostFile::kNone;
  const int code = RunInProcess(env, [&] {
    if (!ReadDoorFile(&host)) EndRun(kExitCannotOpen);
    missing = ReadHostRecords(&host);
    EndRun(missing == MissingHostFile::kNone ? kExitSuccess : kExitCannotOpen);
  });

  for (const auto& open : env.opens) Check(!open.for_writing, "a host file opened for writing");
  Check(testing::Differences(before, testing::TakeSnapshot()).empty(), "a host file changed");

  if (no_node || !Placeable(host_path, "SFNODE.DAT")) {
    Check(code == 1 && missing == MissingHostFile::kNodeFile && env.console.empty(),
          "SFNODE.DAT missing");
    return 0;
  }
  if (node.size() < kRecord) {
    Check(code == 100 && env.console == "Runtime error 100 at 0002:0020.\n", "short node record");
    return 0;
  }
  if (!system_there) {
    Check(code == 1 && missing == MissingHostFile::kSystemFile && env.console.empty(),
          "SFSYSTEM.DAT missing");
    return 0;
  }
  if (system.size() < kRecord) {
    Check(code == 100 && env.console == "Runtime error 100 at 0003:0020.\n", "short system record");
    return 0;
  }
  Check(code == 0 && env.console.empty(), "readable records end the run");

  Check(host.Node.PrivateAccess == At(node_record, 5) &&
            host.Node.SysopAvailable == At(node_record, 7),
        "node flags");
  Check(host.Node.DataPath.View() == data_path, "DataPath");
  Check(host.Node.BulletinPath.View() == TextAt(node_record, 47), "BulletinPath");
  Check(host.System.CallsToday == LittleEndian(system_record, 1, 2), "CallsToday");
  Check(host.System.MessagesToday == LittleEndian(system_record, 3, 2), "MessagesToday");
  Check(host.System.UploadsToday == LittleEndian(system_record, 5, 2), "UploadsToday");
  Check(host.System.DownloadsToday == LittleEndian(system_record, 7, 2), "DownloadsToday");
  Check(host.System.DoorsToday == static_cast<int16_t>(LittleEndian(system_record, 29, 2)),
        "DoorsToday");
  Check(host.System.TotalCalls == static_cast<int32_t>(LittleEndian(system_record, 31, 4)),
        "TotalCalls");
  Check(host.System.StartDate.View() == TextAt(system_record, 44), "StartDate");
  Check(host.System.SysopName.View() == TextAt(system_record, 92), "SysopName");
  Check(host.System.NodeCount == At(system_record, 159), "NodeCount");
  const uint64_t records = users_there && !users_directory ? users_size / 315 : 0;
  Check(host.TotalCallers == static_cast<int32_t>(records > 2147483647 ? 2147483647 : records),
        "TotalCallers: whole records, at most 2147483647");
  return 0;
}
