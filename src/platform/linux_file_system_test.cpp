#include "platform/linux_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "fixtures/test_support.h"
#include "platform/dos_error.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform_test::InChild;
using platform_test::LockHolder;
using platform_test::ReadBytes;
using platform_test::TempDir;
using platform_test::WriteBytes;

TEST(DosErrorTest, MapsErrnoValues) {
  struct Case {
    int err;
    uint16_t dos;
  } cases[] = {
      {0, 0},      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EROFS, 5},   {EISDIR, 5},  {EBADF, 6},
      {ENOMEM, 8}, {EAGAIN, 33}, {ENOSPC, 39}, {EDQUOT, 39}, {EIO, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

class DosFileTest : public ::testing::Test {
 protected:
  std::string Dos(const std::string& name) { return dir_.path() + "\\" + name; }
  TempDir dir_;
  LinuxFileSystem fs_{dir_.path()};
};

TEST_F(DosFileTest, CreateWriteSeekRead) {
  DosFile f;
  ASSERT_EQ(f.Create(fs_, Dos("New.Dat")), 0);
  EXPECT_TRUE(fs::exists(dir_ / "new.dat"));
  ASSERT_EQ(f.Write("hello world", 11), 0);
  EXPECT_EQ(f.Size(), 11);
  EXPECT_EQ(f.Position(), 11);
  ASSERT_EQ(f.Seek(6), 0);
  char buf[16] = {};
  size_t got = 0;
  ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "world");
  ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);  // at the end: nothing, no error
  EXPECT_EQ(got, 0u);
  int64_t end = 0;
  EXPECT_EQ(f.SeekEnd(&end), 0);
  EXPECT_EQ(end, 11);
  EXPECT_NE(f.Seek(-1), 0);
  EXPECT_EQ(f.Commit(), 0);
  // Cutting the file back leaves the position alone.
  ASSERT_EQ(f.Truncate(5), 0);
  EXPECT_EQ(f.Size(), 5);
  EXPECT_EQ(f.Position(), 11);
  EXPECT_NE(f.Truncate(-1), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(ReadBytes(dir_ / "new.dat"), "hello");
  EXPECT_EQ(f.Truncate(0), kDosBadHandle);
}

TEST_F(DosFileTest, EachOpenFileKeepsItsOwnPosition) {
  WriteBytes(dir_ / "data.bin", "0123456789");
  DosFile a, b;
  ASSERT_EQ(a.Open(fs_, Dos("DATA.BIN"), Access::kReadOnly), 0);
  ASSERT_EQ(b.Open(fs_, Dos("DATA.BIN"), Access::kReadWrite), 0);
  char buf[16] = {};
  size_t got = 0;
  ASSERT_EQ(a.Read(buf, 4, &got), 0);
  EXPECT_EQ(std::string(buf, got), "0123");
  // The other one writes where it was put; this one reads on from where it
  // stood, and finds those bytes.
  ASSERT_EQ(b.Seek(4), 0);
  ASSERT_EQ(b.Write("ab", 2), 0);
  EXPECT_EQ(b.Position(), 6);
  EXPECT_EQ(a.Position(), 4);
  ASSERT_EQ(a.Read(buf, 3, &got), 0);
  EXPECT_EQ(std::string(buf, got), "ab6");
  // A short read at the end moves the position by what it read.
  ASSERT_EQ(a.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "789");
  EXPECT_EQ(a.Position(), 10);
  // A write past the end leaves a hole of zeros; the end is where it stopped.
  ASSERT_EQ(b.Seek(12), 0);
  ASSERT_EQ(b.Write("z", 1), 0);
  int64_t end = 0;
  ASSERT_EQ(a.SeekEnd(&end), 0);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(a.Position(), 13);
  ASSERT_EQ(a.Seek(9), 0);
  ASSERT_EQ(a.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "9\0\0z"s);
  a.Close();
  b.Close();
  EXPECT_EQ(ReadBytes(dir_ / "data.bin"), "0123ab6789\0\0z"s);
}

TEST_F(DosFileTest, OpenModesAndFailures) {
  WriteBytes(dir_ / "DATA.BIN", "abc");
  fs::create_directories(dir_ / "adir");
  DosFile f;
  EXPECT_EQ(f.Open(fs_, Dos("missing.bin"), Access::kReadOnly), 2);
  EXPECT_EQ(f.Open(fs_, Dos("nodir\\x.bin"), Access::kReadOnly), 3);
  EXPECT_EQ(f.Open(fs_, Dos("ADIR"), Access::kReadOnly), 5);
  EXPECT_EQ(f.Create(fs_, Dos("ADIR")), 5);
  // A FIFO where a file was expected is refused, never waited on.
  ASSERT_EQ(mkfifo((dir_ / "pipe.msg").c_str(), 0600), 0);
  EXPECT_EQ(f.Open(fs_, Dos("PIPE.MSG"), Access::kReadOnly), 5);
  EXPECT_EQ(f.OpenAppend(fs_, Dos("PIPE.MSG"), nullptr), 5);
  EXPECT_FALSE(f.is_open());

  ASSERT_EQ(f.Open(fs_, Dos("data.bin"), Access::kReadOnly, Share::kDenyWrite), 0);
  EXPECT_NE(f.Write("x", 1), 0);  // read-only
  f.Close();

  size_t got = 0;
  char c;
  EXPECT_EQ(f.Read(&c, 1, &got), 6);
  EXPECT_EQ(f.Write("x", 1), 6);
  EXPECT_EQ(f.Close(), 6);
  EXPECT_EQ(f.LockRegion(0, 1), 6);

  // Create empties an existing file and keeps its spelling on disk.
  ASSERT_EQ(f.Create(fs_, Dos("data.bin")), 0);
  f.Close();
  EXPECT_EQ(ReadBytes(dir_ / "DATA.BIN"), "");
  EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
}

// Opening goes straight to a name spelled as on disk and through the
// case-insensitive match otherwise; either way the same file is the one opened.
TEST_F(DosFileTest, OpenFindsTheSameFileWhateverTheSpelling) {
  fs::create_directory(dir_ / "Msgs");
  WriteBytes(dir_ / "Msgs/7.msg", "seven");
  WriteBytes(dir_ / "Msgs/7.MSG", "SEVEN");
  struct Case {
    std::string name;
    std::string content;  // empty: not found
    uint16_t rc;
  } cases[] = {
      {"Msgs\\7.msg", "seven", 0}, {"Msgs\\7.MSG", "SEVEN", 0},  // the exact spelling wins
      {"MSGS\\7.Msg", "SEVEN", 0},                               // else the first in byte order
      {"msgs/7.msg", "seven", 0},  {"Msgs\\8.msg", "", 2},
      {"Nope\\7.msg", "", 3},      {"Msgs\\7.msg\\x", "", 3},  // a file on the way is no directory
  };
  for (const Case& c : cases) {
    DosFile f;
    EXPECT_EQ(f.Open(fs_, Dos(c.name), Access::kReadOnly), c.rc) << c.name;
    if (c.rc != 0) continue;
    char buf[8] = {};
    size_t got = 0;
    ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);
    EXPECT_EQ(std::string(buf, got), c.content) << c.name;
  }
}

// A symbolic link that leads nowhere is an entry all the same: spelled as on
// disk it is what the name finds (and opening it finds no file), not a file
// whose name differs in case only.
TEST_F(DosFileTest, ALinkToNothingSpelledAsOnDiskIsNotPassedOver) {
  fs::create_directory(dir_ / "msgs");
  WriteBytes(dir_ / "msgs/LASTREAD", "file");
  fs::create_symlink("nowhere", dir_ / "msgs/lastread");
  for (const char* name : {"msgs\\lastread", "MSGS\\lastread"}) {
    DosFile f;
    EXPECT_EQ(f.Open(fs_, Dos(name), Access::kReadOnly), 2) << name;
    std::unique_ptr<File> listed;
    EXPECT_EQ(fs_.OpenListed(Dos(name), &listed), 2) << name;
    EXPECT_EQ(listed, nullptr) << name;
  }
  DosFile f;
  ASSERT_EQ(f.Open(fs_, Dos("msgs\\Lastread"), Access::kReadOnly), 0);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "file");
}

TEST_F(DosFileTest, OpenAppendCreatesOnceThenAppends) {
  bool created = false;
  {
    DosFile f;
    ASSERT_EQ(f.OpenAppend(fs_, Dos("VLTR1.LOG"), &created), 0);
    EXPECT_TRUE(created);
    f.Write("one\r\n", 5);
  }
  {
    DosFile f;
    ASSERT_EQ(f.OpenAppend(fs_, Dos("vltr1.log"), &created), 0);
    EXPECT_FALSE(created);
    f.Seek(0);
    f.Write("two\r\n", 5);
  }
  EXPECT_EQ(ReadBytes(dir_ / "vltr1.log"), "one\r\ntwo\r\n");
}

TEST_F(DosFileTest, MovedFileKeepsItsDescriptor) {
  WriteBytes(dir_ / "a", "abc");
  DosFile a;
  ASSERT_EQ(a.Open(fs_, Dos("A"), Access::kReadOnly), 0);
  DosFile b(std::move(a));
  EXPECT_FALSE(a.is_open());
  EXPECT_TRUE(b.is_open());
  DosFile c;
  c = std::move(b);
  char buf[3];
  size_t got = 0;
  EXPECT_EQ(c.Read(buf, 3, &got), 0);
  EXPECT_EQ(got, 3u);
}

// The steps that give a written file its name: a link and a rename that
// never replace anything (a file, a symbolic link, a dangling one), and a
// rename over an old file that hands on its permissions and replaces a
// link planted at the name without touching its target.
TEST_F(DosFileTest, NamingStepsThatNeverReplaceAndOneThatReplacesWhole) {
  WriteBytes(dir_ / "new", "new");
  WriteBytes(dir_ / "taken.msg", "taken");
  WriteBytes(dir_ / "outside", "keep");
  fs::create_symlink(dir_ / "outside", dir_ / "link.msg");
  fs::create_symlink(dir_ / "none", dir_ / "dangling.msg");
  for (const char* name : {"taken.msg", "LINK.MSG", "dangling.msg"}) {
    EXPECT_EQ(fs_.LinkNew(Dos("new"), Dos(name)), kDosFileExists) << name;
    EXPECT_EQ(fs_.RenameNew(Dos("new"), Dos(name)), kDosFileExists) << name;
  }
  EXPECT_EQ(ReadBytes(dir_ / "taken.msg"), "taken");
  EXPECT_EQ(ReadBytes(dir_ / "outside"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "none"));
  // A link keeps the first name; a rename takes it away.
  ASSERT_EQ(fs_.LinkNew(Dos("NEW"), Dos("2.Msg")), 0);
  EXPECT_EQ(ReadBytes(dir_ / "2.msg"), "new");
  EXPECT_TRUE(fs::exists(dir_ / "new"));
  ASSERT_EQ(fs_.RenameNew(Dos("new"), Dos("3.Msg")), 0);
  EXPECT_EQ(ReadBytes(dir_ / "3.msg"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  EXPECT_EQ(fs_.LinkNew(Dos("none"), Dos("4.msg")), kDosFileNotFound);

  // Over an old file: its spelling and permissions stay.
  WriteBytes(dir_ / "VELTOR.DAT", "old");
  fs::permissions(dir_ / "VELTOR.DAT", fs::perms::owner_read | fs::perms::group_read);
  WriteBytes(dir_ / "next", "whole new");
  ASSERT_EQ(fs_.ReplaceFile(Dos("next"), Dos("veltor.dat")), 0);
  EXPECT_EQ(ReadBytes(dir_ / "VELTOR.DAT"), "whole new");
  EXPECT_EQ(fs::status(dir_ / "VELTOR.DAT").permissions(),
            fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(fs::exists(dir_ / "next"));
  // Over a link: the link goes, its target stays.
  WriteBytes(dir_ / "next", "not through");
  ASSERT_EQ(fs_.ReplaceFile(Dos("next"), Dos("link.msg")), 0);
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.msg"));
  EXPECT_EQ(ReadBytes(dir_ / "link.msg"), "not through");
  EXPECT_EQ(ReadBytes(dir_ / "outside"), "keep");
  // What is to replace it must be the file this process made, no link nor a
  // second name of another file: else nothing changes.
  const fs::perms outside_perms = fs::status(dir_ / "outside").permissions();
  fs::create_symlink(dir_ / "outside", dir_ / "swapped");
  fs::create_hard_link(dir_ / "outside", dir_ / "second");
  for (const char* name : {"swapped", "second"}) {
    EXPECT_EQ(fs_.ReplaceFile(Dos(name), Dos("VELTOR.DAT")), kDosAccessDenied) << name;
  }
  EXPECT_EQ(ReadBytes(dir_ / "VELTOR.DAT"), "whole new");
  EXPECT_EQ(fs::status(dir_ / "outside").permissions(), outside_perms);
  // A listing with sizes tells when an entry last changed; one without does not.
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.FindEntries(Dos("outside"), ListKind::kPlainFiles, &found), 0);
  ASSERT_EQ(found.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "outside").c_str(), &st), 0);
  EXPECT_EQ(found[0].modified, static_cast<int64_t>(st.st_mtim.tv_sec));
  ASSERT_EQ(fs_.FindEntries(Dos("outside"), ListKind::kPlainFiles, &found, false), 0);
  EXPECT_EQ(found[0].modified, -1);
}

TEST_F(DosFileTest, RegionLockHeldByAnotherProcessIsRefusedWith33) {
  WriteBytes(dir_ / "msginfo.bbs", std::string(406, '\0'));
  LockHolder holder;
  ASSERT_TRUE(holder.Start(Dos("MSGINFO.BBS"), 100, 10));
  DosFile f;
  ASSERT_EQ(f.Open(fs_, Dos("MSGINFO.BBS"), Access::kReadWrite), 0);
  EXPECT_EQ(f.LockRegion(100, 10), 33);
  EXPECT_EQ(f.LockRegion(109, 1), 33);  // overlaps the last byte
  EXPECT_EQ(f.LockRegion(110, 5), 0);   // just past the range: free
  EXPECT_EQ(f.LockRegion(90, 10), 0);   // just before it: free
  holder.Release();
  EXPECT_EQ(f.LockRegion(100, 10), 0);
  // As on DOS, the lock belongs to the handle: another handle of the same
  // process is refused too.
  DosFile second;
  ASSERT_EQ(second.Open(fs_, Dos("msginfo.bbs"), Access::kReadWrite), 0);
  EXPECT_EQ(second.LockRegion(105, 1), 33);
  EXPECT_EQ(f.UnlockRegion(100, 10), 0);
  EXPECT_EQ(second.LockRegion(105, 1), 0);
  EXPECT_EQ(f.LockRegion(0, 0), 0);  // no bytes: nothing to lock
}

TEST_F(DosFileTest, LockSurvivesClosingAnotherDescriptorOfTheFile) {
  WriteBytes(dir_ / "msginfo.bbs", std::string(406, '\0'));
  DosFile locked;
  ASSERT_EQ(locked.Open(fs_, Dos("MSGINFO.BBS"), Access::kReadWrite), 0);
  ASSERT_EQ(locked.LockRegion(0, 406), 0);
  {
    DosFile other;
    ASSERT_EQ(other.Open(fs_, Dos("MSGINFO.BBS"), Access::kReadOnly), 0);
    char buf[4];
    size_t got;
    other.Read(buf, 4, &got);
  }  // closed here
  std::string name = Dos("MSGINFO.BBS");
  int rc = InChild([&] {
    LinuxFileSystem child_fs;
    DosFile f;
    if (f.Open(child_fs, name, Access::kReadWrite) != 0) return 99;
    return static_cast<int>(f.LockRegion(200, 1));
  });
  EXPECT_EQ(rc, 33);
  locked.Close();
  rc = InChild([&] {
    LinuxFileSystem child_fs;
    DosFile f;
    if (f.Open(child_fs, name, Access::kReadWrite) != 0) return 99;
    return static_cast<int>(f.LockRegion(200, 1));
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(DosFileTest, ReadOnlyDescriptorTakesASharedLockThatKeepsWritersOut) {
  WriteBytes(dir_ / "f.bin", std::string(10, '\0'));
  DosFile ro;
  ASSERT_EQ(ro.Open(fs_, Dos("F.BIN"), Access::kReadOnly), 0);
  ASSERT_EQ(ro.LockRegion(0, 10), 0);
  std::string name = Dos("F.BIN");
  int rc = InChild([&] {
    LinuxFileSystem child_fs;
    DosFile f;
    if (f.Open(child_fs, name, Access::kReadWrite) != 0) return 99;
    return static_cast<int>(f.LockRegion(5, 1));
  });
  EXPECT_EQ(rc, 33);
}

// The toss lock file: made with mode 0660 whatever the umask, refused where
// anything but a plain file is at its path (a planted link is never
// followed, its target never made or changed).
TEST_F(DosFileTest, ALockFileIsMadeForItsGroupAndNeverThroughALink) {
  const mode_t old_mask = umask(027);
  std::unique_ptr<LockFile> lock;
  ASSERT_EQ(fs_.OpenLockFile(dir_ / "toss.lock", SharedLockKind::kWholeFile, &lock), 0);
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "toss.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_TRUE(fs::exists(dir_ / "toss.lock"));
  // Its name as it is spelled: no DOS folding, no lower-casing.
  ASSERT_EQ(fs_.OpenLockFile(dir_ / "Toss.LCK", SharedLockKind::kFirstByte, &lock), 0);
  EXPECT_TRUE(fs::exists(dir_ / "Toss.LCK"));

  WriteBytes(dir_ / "target", "keep");
  fs::permissions(dir_ / "target", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir_ / "target", dir_ / "link.lock");
  fs::create_symlink(dir_ / "nothing", dir_ / "dangling.lock");
  fs::create_directories(dir_ / "folder.lock");
  mkfifo((dir_ / "fifo.lock").c_str(), 0600);
  for (const char* name : {"link.lock", "dangling.lock", "folder.lock", "fifo.lock"}) {
    for (SharedLockKind kind : {SharedLockKind::kWholeFile, SharedLockKind::kFirstByte}) {
      EXPECT_EQ(fs_.OpenLockFile(dir_ / name, kind, &lock), kDosAccessDenied) << name;
      EXPECT_EQ(lock, nullptr);
    }
  }
  EXPECT_EQ(ReadBytes(dir_ / "target"), "keep");
  EXPECT_EQ(fs::status(dir_ / "target").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));
  EXPECT_EQ(fs_.OpenLockFile(dir_ / "no/such/toss.lock", SharedLockKind::kWholeFile, &lock),
            kDosPathNotFound);
}

// Shared locks of the doors let each other in and keep a tosser out; the
// tosser's exclusive lock (flock(1), or hpt's classic write lock on byte 0)
// keeps a door out until it is let go.
TEST_F(DosFileTest, SharedLocksLetEachOtherInAndATosserOut) {
  using platform_test::TosserCouldLock;
  using platform_test::TosserLock;
  const struct {
    SharedLockKind kind;
    TosserLock::Kind tosser;
  } cases[] = {{SharedLockKind::kWholeFile, TosserLock::Kind::kFlock},
               {SharedLockKind::kFirstByte, TosserLock::Kind::kByteZero}};
  for (const auto& c : cases) {
    const std::string path = dir_ / (c.kind == SharedLockKind::kWholeFile ? "flock" : "fcntl");
    SCOPED_TRACE(path);
    std::unique_ptr<LockFile> one, two;
    ASSERT_EQ(fs_.OpenLockFile(path, c.kind, &one), 0);
    ASSERT_EQ(fs_.OpenLockFile(path, c.kind, &two), 0);
    ASSERT_EQ(one->TryLock(), 0);
    EXPECT_EQ(two->TryLock(), 0);
    EXPECT_FALSE(TosserCouldLock(path, c.tosser));
    EXPECT_EQ(one->Unlock(), 0);
    EXPECT_FALSE(TosserCouldLock(path, c.tosser));
    two.reset();  // closing lets it go too
    EXPECT_TRUE(TosserCouldLock(path, c.tosser));

    TosserLock tosser;
    ASSERT_TRUE(tosser.Start(path, c.tosser));
    EXPECT_EQ(one->TryLock(), kDosLockViolation);
    EXPECT_EQ(one->TryLock(), kDosLockViolation);
    tosser.Release();
    EXPECT_EQ(one->TryLock(), 0);
    EXPECT_FALSE(TosserCouldLock(path, c.tosser));
  }
  // The two kinds do not see each other: the door and its tosser agree on one.
  std::unique_ptr<LockFile> byte_lock;
  ASSERT_EQ(fs_.OpenLockFile(dir_ / "flock", SharedLockKind::kFirstByte, &byte_lock), 0);
  TosserLock flock_tosser;
  ASSERT_TRUE(flock_tosser.Start(dir_ / "flock", TosserLock::Kind::kFlock));
  EXPECT_EQ(byte_lock->TryLock(), 0);
}

// A lock file its tosser deleted (or replaced) while a door had it open: the
// door's lock goes on the file the path names now, never on the old one that
// nobody else can find.
TEST_F(DosFileTest, ALockFileRemovedMeanwhileIsOpenedAgain) {
  using platform_test::TosserCouldLock;
  using platform_test::TosserLock;
  const std::string path = dir_ / "toss.lock";
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    std::unique_ptr<LockFile> lock;
    ASSERT_EQ(fs_.OpenLockFile(path, SharedLockKind::kWholeFile, &lock), 0);
    fs::remove(path);
    if (replaced) WriteBytes(path, "");
    ASSERT_EQ(lock->TryLock(), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(TosserCouldLock(path, TosserLock::Kind::kFlock));
  }
}

class DosDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Area");
    WriteBytes(dir_ / "Area/1.MSG", "one");
    WriteBytes(dir_ / "Area/2.msg", "twotwo");
    WriteBytes(dir_ / "Area/.hidden.msg", "h");
    WriteBytes(dir_ / "Area/lastread", "lr");
    fs::create_directories(dir_ / "Area/sub.msg");
    fs::create_symlink(dir_ / "Area/2.msg", dir_ / "Area/link.msg");
    fs::create_symlink(dir_ / "Area/none", dir_ / "Area/broken.msg");
    area_ = dir_.path() + "\\AREA\\";
  }

  static std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  LinuxFileSystem fs_{dir_.path()};
  std::string area_;
};

TEST_F(DosDirTest, ListsPlainFilesOrEntriesOfAnyKind) {
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", ListKind::kPlainFiles, &found), 0);
  EXPECT_EQ(Names(found), (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "link.msg"}));
  for (const auto& e : found) {
    EXPECT_TRUE(e.is_regular);
    if (e.name == "link.msg") {
      EXPECT_EQ(e.size, 6);
    }
  }
  ASSERT_EQ(fs_.FindEntries(area_ + "*.msg", ListKind::kAnyEntry, &found), 0);
  EXPECT_EQ(Names(found), (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "broken.msg",
                                                    "link.msg", "sub.msg"}));
  for (const auto& e : found) {
    if (e.name == "sub.msg") {
      EXPECT_TRUE(e.is_directory);
    }
  }
  ASSERT_EQ(fs_.FindEntries(area_ + "*.*", ListKind::kAnyEntry, &found), 0);
  EXPECT_EQ(found.size(), 7u);
}

// A listing without sizes tells the same kinds: links are still followed, so a
// link to a file is a plain file and a broken one is none.
TEST_F(DosDirTest, ListingWithoutSizesKeepsTheKinds) {
  std::vector<DirEntry> with, without;
  ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", ListKind::kAnyEntry, &with), 0);
  ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", ListKind::kAnyEntry, &without, false), 0);
  ASSERT_EQ(Names(with), Names(without));
  auto by_name = [](std::vector<DirEntry> v) {
    std::sort(v.begin(), v.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return v;
  };
  with = by_name(with);
  without = by_name(without);
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i].is_regular, without[i].is_regular) << with[i].name;
    EXPECT_EQ(with[i].is_directory, without[i].is_directory) << with[i].name;
  }
  ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", ListKind::kPlainFiles, &without, false), 0);
  EXPECT_EQ(Names(without),
            (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "link.msg"}));
}

TEST_F(DosDirTest, MissingDirectoryIsThree) {
  std::vector<DirEntry> found{DirEntry{}};
  EXPECT_EQ(fs_.FindEntries(dir_.path() + "\\NONE\\*.MSG", ListKind::kPlainFiles, &found), 3);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(fs_.FindEntries(area_ + "1.MSG\\*.*", ListKind::kAnyEntry, &found), 3);
  EXPECT_EQ(fs_.FindEntries("Q:\\*.*", ListKind::kAnyEntry, &found), 3);
}

// Visiting gives the entries a listing gives, in its order, with its kinds,
// sizes and code.
TEST_F(DosDirTest, VisitingGivesWhatAListingGives) {
  for (ListKind kind : {ListKind::kPlainFiles, ListKind::kAnyEntry}) {
    for (bool sizes : {true, false}) {
      std::vector<DirEntry> listed, visited;
      ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", kind, &listed, sizes), 0);
      ASSERT_EQ(fs_.VisitEntries(area_ + "*.MSG", kind, sizes,
                                 [&](DirEntry& e) { visited.push_back(e); }),
                0);
      ASSERT_EQ(listed.size(), visited.size());
      for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, visited[i].name);
        EXPECT_EQ(listed[i].size, visited[i].size) << listed[i].name;
        EXPECT_EQ(listed[i].is_regular, visited[i].is_regular) << listed[i].name;
        EXPECT_EQ(listed[i].is_directory, visited[i].is_directory) << listed[i].name;
      }
    }
  }
  int calls = 0;
  EXPECT_EQ(fs_.VisitEntries(area_ + "missing\\*.MSG", ListKind::kAnyEntry, false,
                             [&](DirEntry&) { ++calls; }),
            3);
  EXPECT_EQ(calls, 0);
}

// The names a listing went through serve the look-ups that follow in the
// unchanged directory (an area's LastRead after its scan) without listing it
// again, by the same rule: the exact spelling, else the first in byte order.
TEST_F(DosDirTest, ALookUpAfterAListingUsesItsNames) {
  WriteBytes(dir_ / "Area/LASTread", "other");
  std::vector<DirEntry> found;
  ASSERT_EQ(fs_.FindEntries(area_ + "*.MSG", ListKind::kAnyEntry, &found, false), 0);
  const bool permissions_hold = geteuid() != 0;
  // Unreadable now: a look-up can only come from the kept names.
  if (permissions_hold) fs::permissions(dir_ / "Area", fs::perms::owner_exec);
  std::string path;
  EXPECT_EQ(fs_.Resolve(area_ + "LastRead", &path), 0);
  EXPECT_EQ(path, dir_ / "Area/LASTread");
  EXPECT_EQ(fs_.Resolve(area_ + "lastread", &path), 0);
  EXPECT_EQ(path, dir_ / "Area/lastread");
  EXPECT_EQ(fs_.Resolve(area_ + "2.MSG", &path), 0);
  EXPECT_EQ(path, dir_ / "Area/2.msg");
  fs::permissions(dir_ / "Area", fs::perms::owner_all);
  // A change afterwards is seen.
  fs::remove(dir_ / "Area/LASTread");
  WriteBytes(dir_ / "Area/3.Msg", "three");
  EXPECT_EQ(fs_.Resolve(area_ + "LastRead", &path), 0);
  EXPECT_EQ(path, dir_ / "Area/lastread");
  EXPECT_EQ(fs_.Resolve(area_ + "3.MSG", &path), 0);
  EXPECT_EQ(path, dir_ / "Area/3.Msg");
}

TEST_F(DosDirTest, ExistsSizeAndDelete) {
  EXPECT_TRUE(fs_.FileExists(area_ + "1.msg"));
  EXPECT_TRUE(fs_.FileExists(area_ + ".HIDDEN.MSG"));
  EXPECT_TRUE(fs_.FileExists(area_ + "LINK.MSG"));
  EXPECT_TRUE(fs_.FileExists(area_ + "*.MSG"));
  EXPECT_FALSE(fs_.FileExists(area_ + "SUB.MSG"));
  EXPECT_FALSE(fs_.FileExists(area_ + "BROKEN.MSG"));
  EXPECT_FALSE(fs_.FileExists(area_ + "3.MSG"));
  EXPECT_FALSE(fs_.FileExists(area_ + "NOPE\\1.MSG"));
  EXPECT_FALSE(fs_.FileExists(area_));

  EXPECT_EQ(fs_.EntrySize(area_ + "2.MSG"), 6);
  EXPECT_EQ(fs_.EntrySize(area_ + "SUB.MSG"), 0);
  EXPECT_EQ(fs_.EntrySize(area_ + "3.MSG"), -1);
  EXPECT_EQ(fs_.EntrySize(area_ + "LASTR*"), 2);

  EXPECT_EQ(fs_.DeleteFile(area_ + "1.msg"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "Area/1.MSG"));
  EXPECT_EQ(fs_.DeleteFile(area_ + "1.msg"), 2);
  EXPECT_EQ(fs_.DeleteFile(area_ + "NOPE\\1.MSG"), 3);
  EXPECT_EQ(fs_.DeleteFile(area_ + "SUB.MSG"), 5);
  EXPECT_TRUE(fs::is_directory(dir_ / "Area/sub.msg"));
}

TEST_F(DosDirTest, FreeSpacePerDrive) {
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directory_symlink(dir_ / "Area", dir_ / "dosdevices/c:");
  EXPECT_GT(fs_.FreeSpace(""), 0);
  EXPECT_GT(fs_.FreeSpace("C:"), 0);
  EXPECT_GT(fs_.FreeSpace("c:\\"), 0);
  EXPECT_EQ(fs_.FreeSpace("D:\\"), 0);  // D: is not mapped
  EXPECT_EQ(fs_.FreeSpace(area_ + "NONE\\"), 0);
  // The file system of the directory named is measured, not the current
  // one: /proc has no free space at all.
  EXPECT_GT(fs_.FreeSpace(area_), 0);
  EXPECT_EQ(fs_.FreeSpace("/proc/self"), 0);
  // Spelled as on disk or not: a folder, or a file (the one of a base),
  // named as a folder only when it is one; a link that leads nowhere has no
  // drive.
  const std::string exact = dir_.path() + "/Area/";
  EXPECT_GT(fs_.FreeSpace(exact), 0);
  EXPECT_GT(fs_.FreeSpace(exact + "sub.msg\\"), 0);
  EXPECT_GT(fs_.FreeSpace(exact + "1.MSG"), 0);
  EXPECT_GT(fs_.FreeSpace(area_ + "1.msg"), 0);
  EXPECT_EQ(fs_.FreeSpace(exact + "1.MSG/"), 0);
  EXPECT_EQ(fs_.FreeSpace(area_ + "1.msg\\"), 0);
  EXPECT_EQ(fs_.FreeSpace(exact + "broken.msg"), 0);
  EXPECT_EQ(fs_.FreeSpace(exact + "none"), 0);
}

TEST_F(DosDirTest, AWatchSeesEntriesAddedAndRemoved) {
  std::unique_ptr<DirectoryWatch> watch = fs_.WatchDirectory(area_);
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->Changed());
  WriteBytes(dir_ / "Area/3.msg", "new");
  EXPECT_TRUE(watch->Changed());
  EXPECT_FALSE(watch->Changed());                // told once
  WriteBytes(dir_ / "Area/3.msg", "rewritten");  // a file's contents are no entry change
  EXPECT_FALSE(watch->Changed());
  fs::remove(dir_ / "Area/3.msg");
  EXPECT_TRUE(watch->Changed());
  uint16_t code = 0;
  EXPECT_EQ(fs_.WatchDirectory(area_ + "NONE\\", &code), nullptr);
  EXPECT_EQ(code, kDosPathNotFound);
}

// One look at a directory lists it and starts its watch: a change made after
// the look is seen, one made before it is not; a directory spelled in another
// case is found; one that is not there gives 3 and no watch.
TEST_F(DosDirTest, AListingCanStartAWatchFromTheSameLook) {
  std::unique_ptr<DirectoryWatch> watch;
  std::vector<std::string> seen;
  auto each = [&](DirEntry& e) { seen.push_back(e.name); };
  WriteBytes(dir_ / "Area/3.msg", "before");
  EXPECT_EQ(fs_.VisitAndWatch(area_ + "*.MSG", ListKind::kPlainFiles, false, each, &watch), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "3.msg", "link.msg"}));
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->Changed());
  WriteBytes(dir_ / "Area/4.msg", "after");
  EXPECT_TRUE(watch->Changed());
  EXPECT_EQ(fs_.VisitAndWatch(area_ + "NONE\\*.MSG", ListKind::kPlainFiles, false, each, &watch),
            kDosPathNotFound);
  EXPECT_EQ(watch, nullptr);
}

}  // namespace
}  // namespace platform
