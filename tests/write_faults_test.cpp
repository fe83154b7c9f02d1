// Every write step of the door and of zark, failed in turn. A good run of
// each writer is recorded first (the file system's log); then, for each kind
// of file operation and each way it can fail, the k-th operation of that kind
// fails, for every k the good run reached. After each run the files must be
// sound: every *.MSG whole, the Hudson, JAM and Squish bases passing their checks, no region lock
// left, the caller told "saved" exactly for a reply that is stored, and the
// reply counted at most once.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bases/kinds.h"
#include "builder/zark.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "save_world.h"
#include "session/host_files.h"

namespace {

using platform::FsOp;
using saveworld::Board;
using saveworld::World;

// One way for an operation to fail.
struct Failure {
  const char* name;
  uint16_t code;
  bool persists;       // every later call of the kind fails too
  size_t partial = 0;  // writes: bytes that still reach the file
  bool locks_only = false;
  bool storage_only = false;  // only where bytes are stored (a full disk)
};

const Failure kFailures[] = {
    {"ENOSPC", platform::DosErrorFromErrno(ENOSPC), true, 7, false, true},
    {"EIO", platform::DosErrorFromErrno(EIO), false},
    {"EACCES", platform::DosErrorFromErrno(EACCES), false},
    {"sharing refused past the retries", platform::kDosAccessDenied, true},
    {"lock held past the retries", platform::kDosLockViolation, true, 0, true},
};

const FsOp kOps[] = {FsOp::kOpen,  FsOp::kCreate, FsOp::kCreateNew, FsOp::kOpenAppend, FsOp::kRead,
                     FsOp::kWrite, FsOp::kLock,   FsOp::kUnlock,    FsOp::kCommit,     FsOp::kClose,
                     FsOp::kLink,  FsOp::kRename, FsOp::kDelete,    FsOp::kTruncate};

bool Stores(FsOp op) {
  return op == FsOp::kWrite || op == FsOp::kCommit || op == FsOp::kClose || op == FsOp::kCreate ||
         op == FsOp::kCreateNew || op == FsOp::kOpenAppend || op == FsOp::kTruncate ||
         op == FsOp::kLink || op == FsOp::kRename;
}

// The names the log gives for each kind of operation, in order.
std::map<std::string, std::vector<std::string>> OperationsOf(const std::vector<std::string>& log) {
  std::map<std::string, std::vector<std::string>> ops;
  for (const std::string& entry : log) {
    std::istringstream in(entry);
    std::string word, name;
    in >> word >> name;
    ops[word].push_back(name);
  }
  return ops;
}

bool Names(const std::string& name, const std::string& part) {
  std::string a = name, b = part;
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a.find(b) != std::string::npos;
}

// The case being run, for the messages of failed checks.
struct Case {
  std::string what;           // "write #3 (.../2.msg) EIO"
  bool user_lst_hit = false;  // the failure reaches an operation on USER.LST
  bool good_run = false;      // no failure at all
};

// A writer under test: lays its files out in a fresh World, runs, checks.
struct Writer {
  const char* name;
  Board board;
  std::function<void(World&)> run;
  std::function<void(World&, const Case&)> check;
};

// A writer's temporary files ("veltor-..." in the folder) are gone at the
// end, unless removing them was one of the steps that failed.
void ExpectNoFileOfTheWriterLeft(World& w, const std::string& folder, const Case& c) {
  for (const std::string& entry : w.h.fs.log()) {
    if (entry.rfind("delete ", 0) == 0 && entry.find(" -> ") != std::string::npos) return;
  }
  for (const std::string& name : saveworld::Names(folder)) {
    EXPECT_NE(name.rfind("veltor-", 0), 0u) << c.what << ": " << name << " left";
  }
}

// What a reply save must leave, whatever failed.
struct ReplySave {
  saveworld::Saved saved;
  void Run(World& w) { saved = w.SaveReply("My answer to you"); }
  void Check(World& w, const Case& c) const {
    const int stored = w.Stored("My answer to you");
    EXPECT_LE(stored, 1) << c.what;
    if (c.good_run) {
      EXPECT_EQ(stored, 1) << saved.shown;
    }
    EXPECT_EQ(saved.told_saved, stored == 1) << c.what << "\n" << saved.shown;
    if (!saved.ended) {
      EXPECT_EQ(saved.told_failed, stored == 0) << c.what;
    }
    // Counted once for a stored reply, never for one that is not; only a
    // failure of USER.LST itself may leave a stored reply uncounted.
    const int counted = w.PublicPosts() - saveworld::kPostsBefore;
    if (c.user_lst_hit) {
      EXPECT_LE(counted, stored) << c.what;
      EXPECT_GE(counted, 0) << c.what;
    } else {
      EXPECT_EQ(counted, stored) << c.what;
    }
    EXPECT_EQ(w.PublicPosts(1), 0) << c.what;  // the other caller's record untouched
    ExpectNoFileOfTheWriterLeft(w, w.Msgs(), c);
  }
};

std::vector<Writer> Writers() {
  std::vector<Writer> writers;
  for (Board board : {Board::kFido, Board::kHudson, Board::kJam, Board::kSquish}) {
    auto save = std::make_shared<ReplySave>();
    writers.push_back({board == Board::kFido     ? "Fido reply save"
                       : board == Board::kHudson ? "Hudson reply save"
                       : board == Board::kJam    ? "JAM reply save"
                                                 : "Squish reply save",
                       board, [save](World& w) { save->Run(w); },
                       [save](World& w, const Case& c) { save->Check(w, c); }});
  }
  // LastRead of a Fido area: entry 5 of a file that holds entries 0 and 1.
  writers.push_back({"Fido LastRead", Board::kFido,
                     [](World& w) {
                       fixtures::WriteLastReadFile(w.Msgs(), {3, 4});
                       auto base =
                           bases::CreateMessageBase({w.h.fs}, bases::FidoId(w.Msgs() + "/"));
                       base->SetMsgPath(w.Msgs() + "/");
                       base->SetLastRead(5, 2);
                     },
                     [](World& w, const Case& c) {
                       const fixtures::Bytes b =
                           fixtures::ReadFile(fixtures::FindNoCase(w.Msgs(), "lastread"));
                       // A full disk may leave the file part extended: entries
                       // past its end read as 0, the ones it held stay.
                       ASSERT_GE(b.size(), 4u) << c.what;
                       EXPECT_EQ(b[0] | b[1] << 8, 3) << c.what;
                       EXPECT_EQ(b[2] | b[3] << 8, 4) << c.what;
                       for (size_t i = 4; i < b.size() && i < 10; ++i) {
                         EXPECT_EQ(b[i], 0) << c.what << " at " << i;
                       }
                       const int entry = fixtures::ReadLastReadEntry(w.Msgs(), 5);
                       EXPECT_TRUE(entry == -1 || entry == 0 || entry == 2) << c.what;
                       if (c.good_run) {
                         EXPECT_EQ(entry, 2);
                       }
                     }});
  // lastread.bbs of a Hudson base: board 1 of user 2, the file holding user 0.
  writers.push_back({"Hudson lastread.bbs", Board::kHudson,
                     [](World& w) {
                       fixtures::WriteHudsonLastRead(w.Hmb(), {{7, 8}});
                       auto base =
                           bases::CreateMessageBase({w.h.fs}, bases::HudsonId(1, w.Hmb() + "/"));
                       base->SetMsgPath(bases::HudsonId(1, w.Hmb() + "/").location);
                       base->SetLastRead(2, 1);
                     },
                     [](World& w, const Case& c) {
                       const fixtures::Bytes b =
                           fixtures::ReadFile(fixtures::FindNoCase(w.Hmb(), "lastread.bbs"));
                       // A full disk may leave the file part extended: a record past its
                       // end reads as zeros, the ones it held stay.
                       ASSERT_GE(b.size(), 400u) << c.what;
                       EXPECT_EQ(b[0] | b[1] << 8, 7) << c.what;
                       EXPECT_EQ(b[2] | b[3] << 8, 8) << c.what;
                       // Nothing else changed: only the low byte of user 2's board 1 may be set.
                       for (size_t i = 4; i < b.size(); ++i) {
                         if (i != 800) {
                           EXPECT_EQ(b[i], 0) << c.what << " at " << i;
                         }
                       }
                       if (c.good_run) {
                         ASSERT_EQ(b.size(), 1200u);
                         EXPECT_EQ(b[800], 1);
                       }
                     }});
  // The posting counter alone.
  writers.push_back(
      {"posting counter", Board::kFido,
       [](World& w) {
         try {
           session::count_posted_reply(w.h.kit, w.h.v.setup, w.h.v.caller);
         } catch (const platform::ProgramEnd&) {
         }
       },
       [](World& w, const Case& c) {
         const int counted = w.PublicPosts() - saveworld::kPostsBefore;
         EXPECT_TRUE(counted == 0 || counted == 1) << c.what;
         if (c.good_run) {
           EXPECT_EQ(counted, 1);
         }
         EXPECT_EQ(w.PublicPosts(1), 0) << c.what;
         EXPECT_EQ(fixtures::ReadFile(fixtures::FindNoCase(w.Path("users"), "user.lst")).size(),
                   2 * data::kUserRecordLength)
             << c.what;
       }});
  // zark's VELTOR.DAT: an old one of one area stands; the new one has three.
  // Either the run ends with "All done." and the new file is in place, or the
  // old one is there byte for byte and zark says so; no file of the run is
  // left unless removing it failed too.
  struct ZarkRun {
    fixtures::Bytes old_dat;
    std::string shown;
    void Run(World& w) {
      old_dat = fixtures::ReadFile(fixtures::FindNoCase(w.Path("data"), "veltor.dat"));
      shown = saveworld::RunZark(w);
    }
    void Check(World& w, const Case& c) const {
      const fixtures::Bytes dat =
          fixtures::ReadFile(fixtures::FindNoCase(w.Path("data"), "veltor.dat"));
      ASSERT_EQ(old_dat.size(), 652u);
      const bool done = shown.find("All done.") != std::string::npos;
      if (c.good_run) {
        EXPECT_TRUE(done) << shown;
      }
      if (done) {
        EXPECT_EQ(dat.size(), 3u * 652) << c.what;
      } else {
        EXPECT_EQ(dat, old_dat) << c.what << ": the old VELTOR.DAT changed\n" << shown;
        // Once the new file was begun, the sysop is told what became of the old.
        bool begun = false;
        for (const std::string& entry : w.h.fs.log()) {
          begun |= entry.rfind("create-new ", 0) == 0 && entry.find(".new") != std::string::npos;
        }
        if (begun) {
          EXPECT_NE(shown.find("VELTOR.DAT is left as it was.\nRuntime error "), std::string::npos)
              << c.what << "\n"
              << shown;
        }
      }
      ExpectNoFileOfTheWriterLeft(w, w.Path("data"), c);
    }
  };
  auto zark = std::make_shared<ZarkRun>();
  writers.push_back({"zark VELTOR.DAT", Board::kFido, [zark](World& w) { zark->Run(w); },
                     [zark](World& w, const Case& c) { zark->Check(w, c); }});
  return writers;
}

// The failed checks of the running test so far: a writer's walk stops at its
// first failing case.
int Failures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// The region locks still held at the end. A lock whose unlock was refused
// goes with its file when that is closed (a lock belongs to the open file):
// it is held only when no close of its file follows.
std::vector<std::string> LocksLeft(const platform::FaultFileSystem& fs) {
  std::vector<std::string> left;
  const std::vector<std::string>& log = fs.log();
  for (const std::string& key : fs.HeldLocks()) {
    const std::string file = key.substr(0, key.rfind(' '));
    size_t taken = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] == "lock " + key) taken = i;
    }
    bool closed = false;
    for (size_t i = taken; i < log.size(); ++i) {
      closed |= log[i].rfind("close " + file, 0) == 0;
    }
    if (!closed) left.push_back(key);
  }
  return left;
}

// Runs one case and the checks every writer shares.
void RunCase(const Writer& writer, const Case& c,
             const std::function<void(platform::FaultFileSystem&)>& arm) {
  World w(writer.board);
  w.h.fs.ClearLog();
  arm(w.h.fs);
  writer.run(w);
  writer.check(w, c);
  for (const std::string& lock : LocksLeft(w.h.fs)) ADD_FAILURE() << c.what << ": held " << lock;
  for (const std::string& p : w.Problems()) ADD_FAILURE() << c.what << ": " << p;
}

TEST(WriteFaultsTest, EveryWriteStepFailedInTurnLeavesSoundFiles) {
  int cases = 0;
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    // The good run, recorded.
    std::vector<std::string> log;
    {
      World w(writer.board);
      w.h.fs.ClearLog();
      writer.run(w);
      log = w.h.fs.log();
      Case good{std::string(writer.name) + " without failures", false, true};
      writer.check(w, good);
      EXPECT_TRUE(w.h.fs.HeldLocks().empty());
      for (const std::string& p : w.Problems()) ADD_FAILURE() << good.what << ": " << p;
    }
    const auto ops = OperationsOf(log);
    int writer_cases = 0;
    const int failures_before = Failures();
    for (FsOp op : kOps) {
      if (Failures() > failures_before) break;
      auto it = ops.find(platform::FsOpName(op));
      if (it == ops.end()) continue;
      for (const Failure& f : kFailures) {
        if (Failures() > failures_before) break;
        if (f.locks_only && op != FsOp::kLock) continue;
        if (f.storage_only && !Stores(op)) continue;
        for (size_t k = 0; k < it->second.size(); ++k) {
          const std::vector<std::string>& names = it->second;
          bool user_lst_hit = false;
          for (size_t i = k; i < (f.persists ? names.size() : k + 1); ++i) {
            user_lst_hit |= Names(names[i], "user.lst");
          }
          Case c{std::string(writer.name) + ": " + platform::FsOpName(op) + " #" +
                     std::to_string(k) + " (" + names[k] + ") " + f.name,
                 user_lst_hit};
          RunCase(writer, c, [&](platform::FaultFileSystem& fs) {
            auto& rule = fs.Fail(op, f.code).After(static_cast<int>(k)).Times(f.persists ? -1 : 1);
            if (op == FsOp::kWrite) rule.Partial(f.partial);
          });
          ++writer_cases;
          if (Failures() > failures_before) break;
        }
      }
    }
    std::printf("%s: %zu operations in a good run, %d fault cases\n", writer.name, log.size(),
                writer_cases);
    EXPECT_GT(writer_cases, 0) << writer.name << ": no fault case ran";
    cases += writer_cases;
  }
  std::printf("fault cases run: %d\n", cases);
  ::testing::Test::RecordProperty("fault_cases", cases);
}

}  // namespace
