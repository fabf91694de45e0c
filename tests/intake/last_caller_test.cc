// KARVO.DAT: the previous caller's load, the hidden-caller test, the store's transitions and a
// failed rewrite that leaves the old store whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "tests/intake/intake_support.h"
#include "tests/support/scratch_dir.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using namespace karvo::testing;
using namespace karvo::board;

ShortText Text(const std::string& bytes) {
  return ShortText(std::string_view(bytes));
}

// The defaults match kJoeLines, so a test that expects kJoeLines can pass Caller{}, and others
// override just the member they are about.
struct Caller {
  std::string name = "Joe Caller";
  std::string location = "Harbor Town, ME";
  std::string node = "2";
};

// The store is three lines, each ended by CR LF: name, location, node. This text must stay in step
// with the defaults of Caller.
const char kJoeLines[] = "Joe Caller\r\nHarbor Town, ME\r\n2\r\n";
const char kAnnLines[] = "Ann Other\r\nElsewhere\r\n3\r\n";

// The last caller as loaded: name, location, node.
using Loaded = std::vector<std::string>;
// Host.Last holds what the store said before the run, not the caller the run has just recorded.
Loaded LoadedCaller() {
  return {std::string(Host.Last.LastCallerName.View()),
          std::string(Host.Last.LastCallerLocation.View()),
          std::string(Host.Last.LastCallerNode.View())};
}
// Used when there is no store at all. A store that exists but is empty loads as three empty
// strings instead.
const Loaded kDefaults = {"Unknown", "Unknown", "1"};

// Runs the last-caller step alone, with the door values and the data directory "data/" set as the
// earlier steps would set them.
int RunUpdate(TestEnv& env, const Caller& caller, const std::string& hidden) {
  return RunInProcess(env, [&] {
    // The reset has to come first, since it would wipe the values set below it. It also clears the
    // last caller loaded by an earlier run.
    Host = HostData();
    Host.Door.CallerName = Text(caller.name);
    Host.Door.CallerLocation = Text(caller.location);
    Host.Door.NodeText = Text(caller.node);
    Host.Node.DataPath = "data/";
    Host.HiddenName = Text(hidden);
    UpdateAndCommitLastCaller();
    EndRun(kExitSuccess);
  });
}

// Adds one for each open marked for writing, including one that failed.
int CreatesIn(const TestEnv& env) {
  int creates = 0;
  for (const auto& open : env.opens) creates += open.for_writing;
  return creates;
}

class LastCallerTest : public ::testing::Test {
 protected:
  // dir_ is constructed before this body runs, so the directory is made inside the scratch
  // directory.
  LastCallerTest() { std::filesystem::create_directory("data"); }

  // nullopt leaves the file absent while an empty string writes an empty file. The intake treats
  // these two differently, so the difference must be kept here and in Stored().
  void Store(const std::optional<std::string>& bytes) {
    if (bytes) WriteFileBytes("data/KARVO.DAT", *bytes);
  }
  std::optional<std::string> Stored() {
    if (!FileExists("data/KARVO.DAT")) return std::nullopt;
    return ReadFileBytes("data/KARVO.DAT");
  }

  ScratchDir dir_;
};

// The old store is loaded before it is replaced, so the loaded column follows from before and the
// after column from the caller. An ordinary caller replaces the whole store, which is how a fourth
// line disappears. A hidden caller leaves an existing store byte for byte, blanks included, and
// creates an empty one where there was none.
TEST_F(LastCallerTest, TransitionsOfTheStore) {
  const std::string kHidden = "jOE cALLER";
  const std::string kOther = "Sam Sysop";
  const struct {
    const char* label;
    std::optional<std::string> before;
    std::string hidden;
    Loaded loaded;
    std::optional<std::string> after;
  } cases[] = {
      {"absent, ordinary caller", std::nullopt, kOther, kDefaults, kJoeLines},
      {"absent, hidden caller: an empty store", std::nullopt, kHidden, kDefaults, ""},
      {"empty, ordinary caller", "", kOther, {"", "", ""}, kJoeLines},
      {"empty, hidden caller", "", kHidden, {"", "", ""}, ""},
      {"holding, ordinary caller", kAnnLines, kOther, {"Ann Other", "Elsewhere", "3"}, kJoeLines},
      {"holding, hidden caller", kAnnLines, kHidden, {"Ann Other", "Elsewhere", "3"}, kAnnLines},
      {"one line", "Ann Other\r\n", kOther, {"Ann Other", "", ""}, kJoeLines},
      {"blanks around the values, hidden caller",
       "  Ann Other \r\n Elsewhere\r\n3  \r\n",
       kHidden,
       {"Ann Other", "Elsewhere", "3"},
       "  Ann Other \r\n Elsewhere\r\n3  \r\n"},
      {"the same caller and a fourth line",
       std::string(kJoeLines) + "more\r\n",
       kOther,
       {"Joe Caller", "Harbor Town, ME", "2"},
       kJoeLines},
      {"a line of 300 bytes",
       std::string(300, 'A') + "\r\nHere\r\n4\r\n",
       kOther,
       {std::string(255, 'A'), "Here", "4"},
       kJoeLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Hides the fixture's dir_ so that each case starts with an empty data directory. Store and
    // Stored use relative paths and therefore work on this one.
    ScratchDir dir;
    std::filesystem::create_directory("data");
    Store(c.before);
    TestEnv env;
    EXPECT_EQ(RunUpdate(env, Caller{}, c.hidden), 0);
    EXPECT_EQ(LoadedCaller(), c.loaded);
    EXPECT_EQ(Stored(), c.after);
    // Comparing the full listing proves two things: KARVO.DAT exists in every case, and nothing
    // else was left beside it.
    EXPECT_EQ(ListDir("data"), std::vector<std::string>{"KARVO.DAT"}) << "no temporary file left";
    EXPECT_EQ(env.console, "");
    // Only a hidden caller with a store to read leaves it untouched, without even creating it.
    bool untouched = c.before && c.hidden == kHidden;
    EXPECT_EQ(CreatesIn(env), untouched ? 0 : 1);
  }
}

// The names must agree in length and in each byte, apart from the case of the letters A to Z. Two
// empty names match, so that caller counts as hidden. The characters [ and @ lie just outside the
// letters, one after Z and one before A, where a fold with a wrong limit would show.
TEST_F(LastCallerTest, HiddenCallerTestIgnoresTheCaseOfAToZOnly) {
  const struct {
    std::string caller, hidden;
    bool hidden_caller;
  } cases[] = {
      {"Joe Caller", "Joe Caller", true},
      {"Joe Caller", "jOE cALLER", true},
      {"Joe Caller", "Joe Caller ", false},  // the /N name is not trimmed
      {"Joe Caller", " Joe Caller", false},
      {"Joe Caller", "Joe Calle", false},
      {"", "", true},
      {"Joe", "", false},
      {"", "Joe", false},
      {"J\x84rg", "J\x8Erg", false},  // CP437 a and A with diaeresis are no a to z
      {"Joe[1]", "Joe{1}", false},    // 0x5B and 0x7B differ in the case bit only
      {"Joe@", "Joe`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("caller \"" + c.caller + "\", hidden \"" + c.hidden + "\"");
    // Written again for each case, because a caller who is not hidden replaces it. Beginning with
    // another caller's lines lets the final bytes tell the two outcomes apart.
    Store(kAnnLines);
    TestEnv env;
    EXPECT_EQ(RunUpdate(env, Caller{.name = c.caller}, c.hidden), 0);
    std::string recorded = c.caller + "\r\nHarbor Town, ME\r\n2\r\n";
    EXPECT_EQ(Stored(), c.hidden_caller ? kAnnLines : recorded);
  }
}

// The new text goes to a temporary file that takes the place of KARVO.DAT by a rename, so a
// failure at any step up to and including the rename must leave the old bytes and no temporary
// file. On a first run there must still be no store afterwards.
TEST_F(LastCallerTest, FailedRewriteLeavesTheOldStoreWhole) {
  const std::string long_name(200, 'N');
  const struct {
    const char* label;
    std::optional<std::string> before;
    FileOp op;
    int n;
    int number;
    bool long_values;  // three blocks of output before the close
    const char* line;
  } cases[] = {
      {"create", kAnnLines, FileOp::kCreate, 1, 5, false, "Runtime error 005 at 0005:0010.\n"},
      {"the one write, at the close", kAnnLines, FileOp::kWrite, 1, 101, false,
       "Runtime error 101 at 0005:0030.\n"},
      {"the one write of long lines", kAnnLines, FileOp::kWrite, 1, 101, true,
       "Runtime error 101 at 0005:0030.\n"},
      {"sync", kAnnLines, FileOp::kSync, 1, 101, false, "Runtime error 101 at 0005:0060.\n"},
      {"close", kAnnLines, FileOp::kClose, 2, 101, false, "Runtime error 101 at 0005:0040.\n"},
      {"rename", kAnnLines, FileOp::kRename, 1, 5, false, "Runtime error 005 at 0005:0070.\n"},
      {"first run, create", std::nullopt, FileOp::kCreate, 1, 5, false,
       "Runtime error 005 at 0005:0010.\n"},
      {"first run, write", std::nullopt, FileOp::kWrite, 1, 101, false,
       "Runtime error 101 at 0005:0030.\n"},
      {"first run, close", std::nullopt, FileOp::kClose, 1, 101, false,
       "Runtime error 101 at 0005:0040.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    std::filesystem::create_directory("data");
    Store(c.before);
    TestEnv env;
    // With an old store the first close belongs to reading it, so the close of the new file is the
    // second one. On a first run nothing was opened for reading, so it is the first.
    env.FailNth(c.op, c.n, c.number);
    Caller caller;
    // The long values make 407 bytes of output, 200 + 2 + 200 + 2 + 1 + 2, against 32 for the
    // default caller. The case still fails on write number 1, with the same message.
    if (c.long_values) caller = {.name = long_name, .location = long_name, .node = "2"};
    // The hidden name must differ from the caller's. A hidden caller with an existing store writes
    // nothing, and the planned failure would never happen.
    EXPECT_EQ(RunUpdate(env, caller, "Sam Sysop"), c.number);
    EXPECT_EQ(env.console, c.line);
    EXPECT_EQ(Stored(), c.before) << "the old store, byte for byte";
    EXPECT_EQ(ListDir("data"),
              c.before ? std::vector<std::string>{"KARVO.DAT"} : std::vector<std::string>{})
        << "no temporary file left";
  }
}

TEST_F(LastCallerTest, StoreThatCannotBeCreatedIsARunError) {
  // The data directory is missing.
  TestEnv missing;
  // The prefix points to a directory that does not exist. Failing to read the old store is not an
  // error in itself, so the run goes on and fails at the create. No names are set, which does no
  // harm: an absent store is created for a hidden caller as well.
  int code = RunInProcess(missing, [] {
    Host = HostData();
    Host.Node.DataPath = "nowhere/";
    UpdateAndCommitLastCaller();
    EndRun(kExitSuccess);
  });
  EXPECT_EQ(code, kPathNotFound);
  EXPECT_EQ(missing.console, "Runtime error 003 at 0005:0010.\n");

  // KARVO.DAT is a directory: it cannot be read, and it cannot be replaced.
  std::filesystem::create_directories("data/KARVO.DAT");
  TestEnv directory;
  // The message is the one for a failed create, so being unable to read the directory as a store
  // did not end the run earlier.
  EXPECT_EQ(RunUpdate(directory, Caller{}, "Sam Sysop"), 5);
  EXPECT_EQ(directory.console, "Runtime error 005 at 0005:0010.\n");
  EXPECT_TRUE(std::filesystem::is_directory("data/KARVO.DAT"));
}

// The whole intake, run after run, as the board would run it.
TEST_F(LastCallerTest, EachRunShowsTheCallerBeforeIt) {
  // The runs share dir_, so the KARVO.DAT left by one run is what the next one loads. WriteBoard
  // renews the host files between runs and must leave the store alone.
  Board board;
  board.door.HostDataPath = "host/";
  board.node.DataPath = "data/";
  board.node.BulletinPath = "bull/";
  const struct {
    std::string door_name;  // as the door file holds it
    std::string location, node;
    Loaded loaded;
  } runs[] = {
      {"Ann Other", "Elsewhere", "1", kDefaults},
      {"Bob Brown", "Bay City", "2", {"Ann Other", "Elsewhere", "1"}},
      {"  sam SYSOP  ", "Home", "1", {"Bob Brown", "Bay City", "2"}},  // hidden: trimmed, any case
      {"Cy Young", "Hilltop", "3", {"Bob Brown", "Bay City", "2"}},
      {"Cy Young", "Hilltop", "3", {"Cy Young", "Hilltop", "3"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.door_name);
    board.door.CallerName = run.door_name;
    board.door.CallerLocation = run.location;
    board.door.NodeText = run.node;
    WriteBoard(dir_.path(), board);
    TestEnv env;
    int code = RunInProcess(env, [] {
      LoadHostFiles(true);
      // Must follow LoadHostFiles, which replaces the whole of Host and would clear the name.
      Host.HiddenName = "Sam Sysop";
      UpdateAndCommitLastCaller();
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(LoadedCaller(), run.loaded);
  }
  // The last run rewrote the store with the same caller, and the file still holds a single entry:
  // it is replaced, not added to.
  EXPECT_EQ(Stored(), "Cy Young\r\nHilltop\r\n3\r\n");
}

}  // namespace
}  // namespace karvo
