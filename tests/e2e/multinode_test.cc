// A busy multi-node board: 64 runs of the real karvo started at once, round after round, over
// one data directory. Each node has its own door directory and its own bulletin directory, so
// that every run's bulletin can be read afterwards: the runs are serialized by the board lock,
// and each run's bulletin shows the caller of the run that held the lock before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/board_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/node_runs.h"
#include "tests/support/console_texts.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::BulletinField;
using testing::DigitsOf;
using testing::Round;
using testing::RunEnd;
using testing::RunSpec;
using testing::ScopedTmpfs;
using testing::WholeBulletin;

constexpr int kNodes = 64;
const std::string kLastCaller = "   Last Caller";
const std::string kCallingFrom = "   Calling From";
const std::string kBaudRate = "   Current Baud Rate";

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The caller of node `node` in round `round`: a name, a place and a speed of that call alone,
// so that a bulletin tells which run wrote it (its speed) and which run came before (the last
// caller).
board::DoorFields Caller(int node, int round) {
  board::DoorFields door;
  door.CallerName = "Caller " + TwoDigits(node) + " Round " + std::to_string(round);
  door.CallerLocation = "Town " + TwoDigits(node) + "/" + std::to_string(round);
  door.ConnectSpeed = std::to_string(1000 * round + node);
  door.HostDataPath = "";
  door.NodeText = std::to_string(node + 1);
  return door;
}

std::string StoreBytes(const board::DoorFields& door) {
  return door.CallerName + "\r\n" + door.CallerLocation + "\r\n" + door.NodeText + "\r\n";
}

// Collects what is wrong, to be reported at once rather than once for each of 64 nodes.
struct Problems {
  std::vector<std::string> list;
  void Add(const std::string& problem) { list.push_back(problem); }
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < list.size() && i < 12; ++i) text += "  " + list[i] + "\n";
    if (list.size() > 12) text += "  ... and " + std::to_string(list.size() - 12) + " more\n";
    return text;
  }
};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

class MultiNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RaiseOpenFileLimit();
    root_ = dir_.Path("board");
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    logs_ = dir_.Path("logs");
    ASSERT_EQ(mkdir(logs_.c_str(), 0755), 0);
    tmpfs_ = std::make_unique<ScopedTmpfs>(root_);
    if (!tmpfs_->mounted())
      std::printf("NOTE: no tmpfs (%s); the board is in %s\n", tmpfs_->why_not().c_str(),
                  root_.c_str());
    for (int n = 0; n < kNodes; ++n) {
      board::Board b;
      b.door = Caller(n, 0);
      b.node = {0, 1, "../data/", "gen/"};
      b.system.NodeCount = 1;
      b.users = 412;
      ASSERT_EQ(mkdir(Door(n).c_str(), 0755), 0);
      board::WriteBoard(Door(n), b);
    }
  }
  void TearDown() override { tmpfs_.reset(); }

  std::string Door(int n) const { return root_ + "/door" + TwoDigits(n); }
  std::string Gen(int n) const { return Door(n) + "/gen"; }
  std::string Data() const { return root_ + "/data"; }

  // The callers of round `round` at the nodes' doors, and the runs ready to start.
  std::vector<RunSpec> PrepareRound(int round) {
    std::vector<RunSpec> runs;
    for (int n = 0; n < kNodes; ++n) {
      WriteFileBytes(Door(n) + "/SFDOORS.DAT", board::EncodeDoorFile(Caller(n, round)));
      std::string log = logs_ + "/" + TwoDigits(n);
      runs.push_back({kDoorCommand, Door(n), log + ".out", log + ".err"});
    }
    return runs;
  }

  std::string Out(int n) const { return ReadFileBytes(logs_ + "/" + TwoDigits(n) + ".out"); }
  std::string Err(int n) const { return ReadFileBytes(logs_ + "/" + TwoDigits(n) + ".err"); }
  // The trace of a run that strace kills in the lock.
  std::string Trace(int n) const { return logs_ + "/" + TwoDigits(n) + ".trace"; }

  // What a run that exited 0 must have left: its console text, and a pair of whole bulletins
  // in its own directory, both from this run (CheckNoLeftovers looks at the rest). Gives the last
  // caller the pair shows.
  std::string CheckFinishedRun(int n, int round, Problems* problems) {
    const std::string node = "node " + TwoDigits(n) + ": ";
    if (Out(n) != testing::kClosingLines) problems->Add(node + "console: " + Out(n));
    if (!Err(n).empty()) problems->Add(node + "standard error: " + Err(n));
    if (!FileExists(Gen(n) + "/ALL.BBS") || !FileExists(Gen(n) + "/ALL.CLR")) {
      problems->Add(node + "a bulletin is missing");
      return "";
    }
    const std::string plain = ReadFileBytes(Gen(n) + "/ALL.BBS");
    const std::string colour = ReadFileBytes(Gen(n) + "/ALL.CLR");
    if (!WholeBulletin(plain) || !WholeBulletin(colour)) problems->Add(node + "a bulletin is cut");
    const std::string speed = DigitsOf(Caller(n, round).ConnectSpeed);
    if (DigitsOf(BulletinField(plain, kBaudRate)) != speed ||
        DigitsOf(BulletinField(colour, kBaudRate)) != speed)
      problems->Add(node + "the bulletins are not this run's: speeds " +
                    BulletinField(plain, kBaudRate) + " and " + BulletinField(colour, kBaudRate));
    const std::string last = BulletinField(plain, kLastCaller);
    if (BulletinField(colour, kLastCaller) != last ||
        BulletinField(colour, kCallingFrom) != BulletinField(plain, kCallingFrom))
      problems->Add(node + "ALL.BBS shows " + last + ", ALL.CLR " +
                    BulletinField(colour, kLastCaller));
    return last;
  }

  // Nothing but the board's own files anywhere.
  void CheckNoLeftovers(Problems* problems) {
    std::vector<std::string> doors = {"data"};
    for (int n = 0; n < kNodes; ++n) doors.push_back("door" + TwoDigits(n));
    if (ListDir(root_) != doors) problems->Add("the board holds " + Joined(ListDir(root_)));
    const std::vector<std::string> data = {"KARVO.DAT", "KARVO.LCK", "SFSYSTEM.DAT", "SFUSERS.DAT"};
    if (ListDir(Data()) != data) problems->Add("data holds " + Joined(ListDir(Data())));
    for (int n = 0; n < kNodes; ++n) {
      if (ListDir(Door(n)) != std::vector<std::string>{"SFDOORS.DAT", "SFNODE.DAT", "gen"})
        problems->Add("door " + TwoDigits(n) + " holds " + Joined(ListDir(Door(n))));
      if (ListDir(Gen(n)) != std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"})
        problems->Add("gen " + TwoDigits(n) + " holds " + Joined(ListDir(Gen(n))));
    }
  }

  // Leftovers of killed runs: temporary and backup files in the data and bulletin directories.
  int CountLeftovers() {
    int count = 0;
    auto count_in = [&](const std::string& directory) {
      for (const std::string& name : ListDir(directory))
        if (name.find('.', name.find('.') + 1) != std::string::npos) ++count;
    };
    count_in(Data());
    for (int n = 0; n < kNodes; ++n) count_in(Gen(n));
    return count;
  }

  // A round in which every run finished: all exit 0, each pair is its run's, the last callers
  // form one chain from `before` (the caller KARVO.DAT held before the round, "Unknown" for
  // none) through every caller of the round to the one KARVO.DAT holds now, and nothing is left
  // over.
  void CheckCleanRound(int round, const std::vector<RunEnd>& ends, const std::string& before) {
    Problems problems;
    std::map<std::string, int> node_of;  // this round's callers
    for (int n = 0; n < kNodes; ++n) node_of[Caller(n, round).CallerName] = n;
    std::map<std::string, std::vector<int>> shown_by;  // last caller -> the nodes showing it
    for (int n = 0; n < kNodes; ++n) {
      const RunEnd& end = ends[static_cast<size_t>(n)];
      if (end.code != 0 || end.signal != 0 || end.timed_out) {
        problems.Add("node " + TwoDigits(n) + " ended with code " + std::to_string(end.code) +
                     ", signal " + std::to_string(end.signal) + ": " + Out(n));
        continue;
      }
      shown_by[CheckFinishedRun(n, round, &problems)].push_back(n);
    }
    // The chain: `before`, then each run's caller, each shown by exactly one bulletin.
    std::string caller = before;
    for (int step = 0; step < kNodes; ++step) {
      auto shown = shown_by.find(caller);
      if (shown == shown_by.end()) {
        problems.Add("no bulletin shows " + caller + " as last caller (chain broken at step " +
                     std::to_string(step) + ")");
        break;
      }
      if (shown->second.size() != 1)
        problems.Add(caller + " is the last caller of " + std::to_string(shown->second.size()) +
                     " runs: an update was lost");
      caller = Caller(shown->second.front(), round).CallerName;
    }
    for (const auto& [shown, nodes] : shown_by)
      if (shown != before && node_of.count(shown) == 0)
        problems.Add("a bulletin shows " + shown + ", no caller of this round");
    const std::string store = ReadFileBytes(Data() + "/KARVO.DAT");
    if (node_of.count(caller) == 1 && store != StoreBytes(Caller(node_of[caller], round)))
      problems.Add("KARVO.DAT does not hold the last run's caller " + caller + " but " +
                   store.substr(0, store.find('\r')));
    if (shown_by.size() != static_cast<size_t>(kNodes))
      problems.Add(std::to_string(shown_by.size()) + " different last callers in " +
                   std::to_string(kNodes) + " bulletins");
    CheckNoLeftovers(&problems);
    EXPECT_TRUE(problems.list.empty()) << "round " << round << ":\n" << problems.Text();
  }

  // The caller KARVO.DAT holds: a whole record of some caller of the rounds so far, by name.
  std::string StoredCaller(int last_round) {
    if (!FileExists(Data() + "/KARVO.DAT")) return "Unknown";
    const std::string store = ReadFileBytes(Data() + "/KARVO.DAT");
    for (int round = 0; round <= last_round; ++round)
      for (int n = 0; n < kNodes; ++n)
        if (store == StoreBytes(Caller(n, round))) return Caller(n, round).CallerName;
    ADD_FAILURE() << "KARVO.DAT holds no whole caller: " << store;
    return "(none)";
  }

  ScratchDir dir_;
  std::string root_, logs_;
  std::unique_ptr<ScopedTmpfs> tmpfs_;
};

TEST_F(MultiNodeTest, SimultaneousRunsLoseNoCaller) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string before = StoredCaller(round - 1);
    if (round == 1) {
      EXPECT_EQ(before, "Unknown");
    }
    Round runs(PrepareRound(round));
    runs.Start();
    std::vector<RunEnd> ends = runs.Wait();
    std::printf("round %d: %d runs at once drained in %.3f s\n", round, kNodes, runs.Seconds());
    CheckCleanRound(round, ends, before);
  }
}

// A system call a run makes while it holds the board's locks, the k-th of its name: at the syncs
// of KARVO.DAT's and the bulletins' new files (or of a directory cleared before them), at the
// commit's first and third rename (or a backup put back), and once the commit is done but before
// the locks are let go. A run makes none of these calls before it holds the locks, so the count
// is the run's own whatever its start-up does.
struct CallInTheLock {
  const char* name;
  int ordinal;
};
constexpr CallInTheLock kCallsInTheLock[] = {
    {"fsync", 1}, {"fsync", 2}, {"fsync", 3}, {"rename", 1}, {"rename", 3}, {"ftruncate", 1},
};

// Some runs are killed by SIGKILL: at random moments, inside the lock (strace kills them on
// entry to one of kCallsInTheLock), or at a random moment once a temporary file of theirs shows.
// A killed run may leave its temporary and backup files and a half-replaced pair in its own
// bulletin directory; the runs that finish are not disturbed, and the next run in each directory
// clears the leftovers away.
TEST_F(MultiNodeTest, KilledRunsLeaveNothingOnceEachDirectoryRunsAgain) {
  if (RunChild({"strace", "-V"}).code != 0)
    GTEST_SKIP() << "strace is not installed (Debian package strace): it kills runs in the lock";
  std::mt19937 random(20261111);
  // Round 1 makes the board's files and gives the time the board takes to drain.
  double drain_seconds = 0;
  {
    Round runs(PrepareRound(1));
    runs.Start();
    std::vector<RunEnd> ends = runs.Wait();
    drain_seconds = runs.Seconds();
    CheckCleanRound(1, ends, "Unknown");
  }
  const double hold_seconds = drain_seconds / kNodes;

  int killed = 0, killed_holding = 0, leftovers = 0;
  constexpr int kKillRounds = 4;
  for (int round = 2; round <= 1 + kKillRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // 24 victims: 12 killed at a moment of the drain; one at each call of kCallsInTheLock; the
    // rest once a temporary file of theirs shows in their bulletin directory, after up to a fifth
    // of a run's usual hold (the commit is near then).
    std::vector<int> nodes(kNodes);
    for (int n = 0; n < kNodes; ++n) nodes[static_cast<size_t>(n)] = n;
    std::shuffle(nodes.begin(), nodes.end(), random);
    std::map<int, double> at_moment, in_commit;  // node -> seconds
    std::map<int, CallInTheLock> in_lock;
    std::uniform_real_distribution<double> fraction(0, 1);
    constexpr size_t kInLock = std::size(kCallsInTheLock);
    for (size_t i = 0; i < 24; ++i) {
      const int node = nodes[i];
      if (i < 12)
        at_moment[node] = fraction(random) * drain_seconds;
      else if (i < 12 + kInLock)
        in_lock[node] = kCallsInTheLock[i - 12];
      else
        in_commit[node] = fraction(random) * hold_seconds / 5;
    }

    std::vector<RunSpec> specs = PrepareRound(round);
    for (const auto& [node, call] : in_lock) {
      const std::string name = call.name;
      std::vector<std::string> argv = {
          "/usr/bin/env",
          "strace",
          "-qq",
          "-o",
          Trace(node),
          "-e",
          "trace=" + name,
          "-e",
          "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(call.ordinal)};
      argv.insert(argv.end(), kDoorCommand.begin(), kDoorCommand.end());
      specs[static_cast<size_t>(node)].argv = argv;
    }
    Round runs(specs);
    std::map<int, double> kill_at = at_moment;  // node -> seconds after the start
    std::vector<bool> sent(kNodes, false), seen_temporary(kNodes, false);
    const size_t victims = at_moment.size() + in_commit.size();
    runs.Start();
    // No run is reaped until every kill is sent, so a pid cannot be another process's.
    while (runs.Seconds() < 3 * drain_seconds + 1) {
      for (const auto& [node, delay] : in_commit) {
        if (seen_temporary[node]) continue;
        for (const std::string& name : ListDir(Gen(node))) {
          if (name.find('.', name.find('.') + 1) == std::string::npos) continue;
          seen_temporary[node] = true;
          kill_at[node] = runs.Seconds() + delay;
          break;
        }
      }
      bool all_sent = true;
      for (const auto& [node, when] : kill_at) {
        if (sent[node]) continue;
        if (runs.Seconds() >= when) {
          kill(runs.Pid(node), SIGKILL);
          sent[node] = true;
        } else {
          all_sent = false;
        }
      }
      if (all_sent && kill_at.size() == victims) break;
      sched_yield();
    }
    std::vector<RunEnd> ends = runs.Wait();

    Problems problems;
    std::map<std::string, std::vector<int>> shown_by;
    for (int n = 0; n < kNodes; ++n) {
      const RunEnd& end = ends[static_cast<size_t>(n)];
      const bool victim = at_moment.count(n) || in_lock.count(n) || in_commit.count(n);
      if (in_lock.count(n)) {
        // strace ends as its traced run did, and its trace shows the call the kill came at.
        const CallInTheLock& call = in_lock[n];
        const std::string trace = ReadFileBytes(Trace(n));
        if (end.signal == SIGKILL && trace.ends_with("+++ killed by SIGKILL +++\n") &&
            std::count(trace.begin(), trace.end(), '\n') == call.ordinal + 1) {
          ++killed;
          ++killed_holding;
        } else {
          problems.Add("node " + TwoDigits(n) + " was to be killed at " + call.name + " #" +
                       std::to_string(call.ordinal) + ", in the lock; it ended with code " +
                       std::to_string(end.code) + ", signal " + std::to_string(end.signal) +
                       ", traced:\n" + trace);
        }
        continue;
      }
      if (end.signal == SIGKILL && victim) {
        ++killed;
        continue;
      }
      if (end.code != 0 || end.signal != 0) {
        problems.Add("node " + TwoDigits(n) + (victim ? " (a victim)" : "") + " ended with code " +
                     std::to_string(end.code) + ", signal " + std::to_string(end.signal) + ": " +
                     Out(n));
        continue;
      }
      shown_by[CheckFinishedRun(n, round, &problems)].push_back(n);
      // The run cleared its own bulletin directory of what a killed run left there.
      if (ListDir(Gen(n)) != std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"})
        problems.Add("node " + TwoDigits(n) + ": bulletin directory holds " +
                     Joined(ListDir(Gen(n))));
    }
    // Each caller stored is read by one run only, killed or not; among the runs that finished,
    // none shares a last caller with another.
    for (const auto& [shown, by] : shown_by)
      if (by.size() > 1)
        problems.Add(shown + " is the last caller of " + std::to_string(by.size()) +
                     " finished runs: an update was lost");
    // KARVO.DAT is replaced whole even by a run killed in its commit.
    StoredCaller(round);
    leftovers += CountLeftovers();
    EXPECT_TRUE(problems.list.empty()) << "round " << round << ":\n" << problems.Text();
  }

  // One clean round: every directory gets a run, which clears what the killed runs left.
  const int round = 2 + kKillRounds;
  const std::string before = StoredCaller(round - 1);
  Round runs(PrepareRound(round));
  runs.Start();
  std::vector<RunEnd> ends = runs.Wait();
  CheckCleanRound(round, ends, before);

  std::printf(
      "%d runs killed (%d while holding the lock); %d leftover files seen after the "
      "kill rounds; drain %.3f s\n",
      killed, killed_holding, leftovers, drain_seconds);
  EXPECT_EQ(killed_holding, kKillRounds * static_cast<int>(std::size(kCallsInTheLock)));
}

}  // namespace
}  // namespace karvo
