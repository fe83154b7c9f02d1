#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/test_support.h"
#include "platform/dos_error.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform_test::TempDir;
using platform_test::WriteBytes;

class DosPathTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running; with an empty base the texts built
  // below would start at the root directory.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  std::string Existing(const std::string& dos) {
    std::string out;
    uint16_t rc = resolver_.ResolveExisting(dos, &out);
    return rc == 0 ? out : "error " + std::to_string(rc);
  }
  std::string ForCreate(const std::string& dos) {
    std::string out;
    uint16_t rc = resolver_.ResolveForCreate(dos, &out);
    return rc == 0 ? out : "error " + std::to_string(rc);
  }

  TempDir dir_;
  // Declared after dir_, because members are initialised in order of declaration and this one
  // reads dir_.path().
  DosPathResolver resolver_{dir_.path()};
};

TEST_F(DosPathTest, FindsNamesWhateverTheirCase) {
  fs::create_directories(dir_ / "Hudson");
  WriteBytes(dir_ / "Hudson/MsgInfo.Bbs", "x");
  std::string base = dir_.path();
  EXPECT_EQ(Existing(base + "\\HUDSON\\MSGINFO.BBS"), dir_ / "Hudson/MsgInfo.Bbs");
  EXPECT_EQ(Existing(base + "/hudson/msginfo.bbs"), dir_ / "Hudson/MsgInfo.Bbs");
  // Both separators, repeated ones collapse, a trailing one names the directory.
  EXPECT_EQ(Existing(base + "\\\\hudson//\\MsgInfo.bbs"), dir_ / "Hudson/MsgInfo.Bbs");
  // The directory comes back without the separator that the text ended in.
  EXPECT_EQ(Existing(base + "\\hudson\\"), dir_ / "Hudson");
}

TEST_F(DosPathTest, ExactSpellingWinsThenFirstInByteOrder) {
  for (const char* name : {"msginfo.bbs", "MsgInfo.Bbs", "MSGinfo.bbs"}) {
    WriteBytes(dir_ / name, name);
  }
  std::string base = dir_.path() + "\\";
  EXPECT_EQ(Existing(base + "msginfo.bbs"), dir_ / "msginfo.bbs");
  EXPECT_EQ(Existing(base + "MsgInfo.Bbs"), dir_ / "MsgInfo.Bbs");
  // No file has this exact spelling, so byte order decides. Upper-case letters sort before
  // lower-case ones: "MSG" beats "Msg" at the second byte (0x53 against 0x73), and "msg" loses at
  // the first.
  EXPECT_EQ(Existing(base + "MSGINFO.BBS"), dir_ / "MSGinfo.bbs");
  // Creation picks among existing spellings by the same rule; lower-casing applies only when no
  // entry matches.
  EXPECT_EQ(ForCreate(base + "Msginfo.bbs"), dir_ / "MSGinfo.bbs");
}

TEST_F(DosPathTest, NewFilesAreSpelledInLowerCaseExistingOnesKeepTheirs) {
  fs::create_directories(dir_ / "Msgs");
  WriteBytes(dir_ / "Msgs/MSGHDR.BBS", "");
  std::string base = dir_.path() + "\\MSGS\\";
  // Only the new last name is lower-cased. The directory keeps its disk spelling, "Msgs", although
  // the text says "MSGS".
  EXPECT_EQ(ForCreate(base + "LastRead.Bbs"), dir_ / "Msgs/lastread.bbs");
  EXPECT_EQ(ForCreate(base + "MsgHdr.Bbs"), dir_ / "Msgs/MSGHDR.BBS");
  EXPECT_EQ(ForCreate(base + "NOWHERE\\X.MSG"), "error 3");
  EXPECT_EQ(ForCreate(base), "error 3");  // no file name
}

TEST_F(DosPathTest, DriveLettersGoThroughDosdevices) {
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directories(dir_ / "croot/BBS");
  WriteBytes(dir_ / "croot/BBS/X", "");
  // The results below keep "dosdevices/c:" in front, so the link is passed through and not
  // replaced by its target "croot".
  fs::create_directory_symlink(dir_ / "croot", dir_ / "dosdevices/c:");
  fs::create_directories(dir_ / "dosdevices/d:");  // a plain directory serves too
  WriteBytes(dir_ / "dosdevices/d:/Y.TXT", "");

  EXPECT_EQ(Existing("C:\\BBS\\X"), dir_ / "dosdevices/c:/BBS/X");
  EXPECT_EQ(Existing("c:/bbs/x"), dir_ / "dosdevices/c:/BBS/X");
  EXPECT_EQ(Existing("C:\\"), dir_ / "dosdevices/c:");
  // Without a separator after the colon the path still starts at the root of the drive; there is
  // no current directory per drive here.
  EXPECT_EQ(Existing("C:BBS\\X"), dir_ / "dosdevices/c:/BBS/X");
  EXPECT_EQ(Existing("D:\\Y.TXT"), dir_ / "dosdevices/d:/Y.TXT");
  EXPECT_EQ(ForCreate("C:\\BBS\\LASTREAD.BBS"), dir_ / "dosdevices/c:/BBS/lastread.bbs");
  EXPECT_EQ(Existing("E:\\BBS\\X"), "error 3");
  EXPECT_EQ(ForCreate("E:\\NEW.TXT"), "error 3");
}

TEST_F(DosPathTest, BlanksAtTheEndOfANamePartAreIgnored) {
  fs::create_directories(dir_ / "BBS/Users");
  WriteBytes(dir_ / "BBS/Users/User.Lst", "");
  const std::string base = dir_.path() + "\\";
  EXPECT_EQ(Existing(base + "BBS\\USERS \\USER.LST"), dir_ / "BBS/Users/User.Lst");
  // Several blanks are dropped as well as one, and from the last name as well as from a directory
  // part.
  EXPECT_EQ(Existing(base + "BBS  \\Users\\User.Lst  "), dir_ / "BBS/Users/User.Lst");
  EXPECT_EQ(ForCreate(base + "BBS\\USERS \\NEW.TXT "), dir_ / "BBS/Users/new.txt");
  // " Users" is a different name from "Users". As it stands in a directory part, the code is 3 and
  // not 2.
  EXPECT_EQ(Existing(base + "BBS\\ Users\\User.Lst"), "error 3");  // leading ones count
}

TEST_F(DosPathTest, NoDosdevicesFolderMeansNoDrives) {
  EXPECT_EQ(Existing("C:\\BBS\\X"), "error 3");
}

TEST_F(DosPathTest, MissingEntriesGiveTheDosCodes) {
  WriteBytes(dir_ / "file.txt", "");
  std::string base = dir_.path() + "\\";
  EXPECT_EQ(Existing(base + "none.txt"), "error 2");
  EXPECT_EQ(Existing(base + "nodir\\none.txt"), "error 3");
  EXPECT_EQ(Existing(base + "file.txt\\x"), "error 3");  // a file on the way
  EXPECT_EQ(Existing(base + "file.txt\\"), "error 3");   // a file is no directory
  EXPECT_EQ(Existing(base + "nodir\\"), "error 3");
  EXPECT_EQ(Existing(""), "error 2");
  EXPECT_EQ(Existing("\\"), "/");
  // A text without a drive letter starts at the Linux root, not below dosdevices. This relies on
  // the host having a /tmp.
  EXPECT_EQ(Existing("\\tmp"), "/tmp");
}

TEST_F(DosPathTest, OddNamesNeverMatchWrongly) {
  std::string base = dir_.path() + "\\";
  // The explicit length keeps the NUL in the string; built from the bare literal it would end
  // after "a".
  EXPECT_EQ(Existing(base + std::string("a\0b", 3)), "error 2");
  EXPECT_EQ(ForCreate(base + std::string("a\0b", 3)), "error 3");
  // 300 bytes exceed the 255 that common Linux file systems allow for a name. Such a name counts
  // as not found instead of giving a code of its own.
  EXPECT_EQ(Existing(base + std::string(300, 'A')), "error 2");
  WriteBytes(dir_ / "\x8e\xe9.txt", "");  // code page 437 letters are compared as bytes
  EXPECT_EQ(Existing(base + "\x8e\xe9.TXT"), dir_ / "\x8e\xe9.txt");
  // The .txt file made above would fit this pattern if it were expanded.
  EXPECT_EQ(Existing(base + "*.txt"), "error 2");  // wildcards are not names here
}

// A text that is already a Linux path is its own exact path; any other is
// parsed and joined.
TEST_F(DosPathTest, ExactPathOfALinuxPathIsTheText) {
  // Turns a false return into "none", so that refusals and paths are compared alike.
  auto exact = [this](const std::string& text) {
    std::string out;
    return resolver_.ExactPathOf(text, &out) ? out : std::string("none");
  };
  // These /srv paths need not exist on the test machine, as ExactPathOf does not look at the disk
  // for them.
  EXPECT_EQ(exact("/srv/bbs/msgs/12.msg"), "/srv/bbs/msgs/12.msg");
  EXPECT_EQ(exact("msgs/12.MSG"), "msgs/12.MSG");
  // "." and ".." stay as written; folding ".." by text alone could name another file when a
  // component is a symbolic link.
  EXPECT_EQ(exact("/srv/./bbs/../x"), "/srv/./bbs/../x");
  EXPECT_EQ(exact(" a/b c"), " a/b c");
  EXPECT_EQ(exact("/srv//bbs///12.msg"), "/srv/bbs/12.msg");
  EXPECT_EQ(exact("//srv/12.msg"), "/srv/12.msg");
  EXPECT_EQ(exact("/srv\\bbs\\12.msg"), "/srv/bbs/12.msg");
  EXPECT_EQ(exact("/srv /bbs/12.msg  "), "/srv/bbs/12.msg");
  // A component of blanks only is empty once trimmed, so it vanishes like a doubled separator.
  EXPECT_EQ(exact("/srv/ /12.msg"), "/srv/12.msg");
  EXPECT_EQ(exact("/srv/bbs/"), "none");
  EXPECT_EQ(exact("/"), "none");
  EXPECT_EQ(exact(""), "none");
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directory_symlink(dir_.path(), dir_ / "dosdevices/c:");
  // No msgs directory was made below the link, yet a path is given: the drive has to be mapped,
  // the file does not have to exist.
  EXPECT_EQ(exact("c:/msgs/1.msg"), dir_ / "dosdevices/c:/msgs/1.msg");
  EXPECT_EQ(exact("x:/msgs/1.msg"), "none");  // an unmapped drive
}

TEST_F(DosPathTest, SeesEntriesMadeAndRemovedAfterAnEarlierLookUp) {
  std::string base = dir_.path() + "\\";
  WriteBytes(dir_ / "a.msg", "");
  EXPECT_EQ(Existing(base + "A.MSG"), dir_ / "a.msg");
  // Made within the same time stamp tick as the listing the resolver kept.
  WriteBytes(dir_ / "b.msg", "");
  // The listing read for A.MSG does not hold this file. Trusting it because the directory's time
  // stamp looks the same would give error 2.
  EXPECT_EQ(Existing(base + "B.MSG"), dir_ / "b.msg");
  fs::remove(dir_ / "a.msg");
  WriteBytes(dir_ / "A.Msg", "");
  // The same name returns in another spelling, so an answer remembered from the first look-up
  // would name a file that is gone.
  EXPECT_EQ(Existing(base + "a.MSG"), dir_ / "A.Msg");
  fs::remove(dir_ / "A.Msg");
  EXPECT_EQ(Existing(base + "a.MSG"), "error 2");
}

// A directory part resolved once is remembered; one that has since gone or
// changed its spelling is resolved afresh.
TEST_F(DosPathTest, RememberedDirectoriesFollowChangesOnDisk) {
  fs::create_directories(dir_ / "bbs/msgs");
  WriteBytes(dir_ / "bbs/msgs/a.txt", "");
  const std::string name = dir_.path() + "\\BBS\\MSGS\\A.TXT";
  EXPECT_EQ(Existing(name), dir_ / "bbs/msgs/a.txt");
  EXPECT_EQ(ForCreate(dir_.path() + "\\BBS\\MSGS\\NEW.TXT"), dir_ / "bbs/msgs/new.txt");
  // The look-ups above resolved BBS\MSGS to "bbs/msgs". Moving that away and making "bbs/Msgs"
  // leaves the remembered path pointing at nothing while the DOS text still has a match.
  fs::rename(dir_ / "bbs/msgs", dir_ / "bbs/old");
  fs::create_directories(dir_ / "bbs/Msgs");
  WriteBytes(dir_ / "bbs/Msgs/A.Txt", "");
  EXPECT_EQ(Existing(name), dir_ / "bbs/Msgs/A.Txt");
  fs::remove_all(dir_ / "bbs/Msgs");
  // The code is 3, not 2, since the directory itself is gone and not just the file in it.
  EXPECT_EQ(Existing(name), "error 3");
  EXPECT_EQ(ForCreate(dir_.path() + "\\BBS\\MSGS\\NEW.TXT"), "error 3");
}

// A clock an hour ahead: every directory changed long before it is listed.
timespec AnHourAhead() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += 3600;
  return now;
}

// A name missing from a directory that changed well before it was listed is
// missing without a second listing, and the listing of a large directory stays
// while small ones come and go: a scan over many areas of one folder, most of
// them missing, reads that folder once, not once per area.
TEST_F(DosPathTest, MissingNamesOfASettledDirectoryListItOnce) {
  constexpr int kAreas = 40;
  for (int i = 0; i < kAreas; ++i) {
    fs::create_directories(dir_ / ("areas/a" + std::to_string(i)));
    WriteBytes(dir_ / ("areas/a" + std::to_string(i) + "/x.txt"), "");
  }
  resolver_.SetClockForTests(&AnHourAhead);
  const std::string areas = dir_.path() + "/areas/";
  for (int i = 0; i < kAreas; ++i) {
    // A small directory listed for a name spelled in another case ...
    EXPECT_EQ(Existing(areas + "a" + std::to_string(i) + "/X.TXT"),
              dir_ / ("areas/a" + std::to_string(i) + "/x.txt"));
    // ... and a missing area beside it.
    EXPECT_EQ(Existing(areas + "gone" + std::to_string(i) + "\\"), "error 3");
    EXPECT_EQ(Existing(areas + "gone" + std::to_string(i) + "\\LastRead"), "error 3");
  }
  EXPECT_EQ(resolver_.listings(), 1u + kAreas);
  // A folder made since is found: the directory's time stamp moved on.
  fs::create_directories(dir_ / "areas/Late");
  EXPECT_EQ(Existing(areas + "LATE\\"), dir_ / "areas/Late");
}

TEST_F(DosPathTest, RelativeTextsStartAtTheCurrentDirectory) {
  WriteBytes(dir_ / "Rel.Txt", "");
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // between are EXPECT and not ASSERT, so a failed one does not return before that.
  std::string here = fs::current_path();
  fs::current_path(dir_.path());
  std::string out;
  EXPECT_EQ(resolver_.ResolveExisting("REL.TXT", &out), 0);
  // The result stays relative, so it holds only while the current directory is unchanged.
  EXPECT_EQ(out, "Rel.Txt");
  EXPECT_EQ(resolver_.ResolveForCreate("VLTR1.LOG", &out), 0);
  EXPECT_EQ(out, "vltr1.log");
  fs::current_path(here);
}

TEST(SplitDosPathTest, SplitsAtTheLastSeparator) {
  // In each row dir and name joined give the text back: the separator or the drive colon stays
  // with the directory part.
  struct Case {
    const char* text;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\BBS\\*.MSG", "C:\\BBS\\", "*.MSG"},
      {"/bbs/msgs/1.msg", "/bbs/msgs/", "1.msg"},
      {"C:FILE", "C:", "FILE"},
      {"FILE", "", "FILE"},
      {"DIR\\", "DIR\\", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string dir, name;
    SplitDosPath(c.text, &dir, &name);
    EXPECT_EQ(dir, c.dir) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
  EXPECT_TRUE(EndsWithSeparator("A\\"));
  EXPECT_TRUE(EndsWithSeparator("/a/"));
  EXPECT_FALSE(EndsWithSeparator("a"));
  EXPECT_FALSE(EndsWithSeparator(""));
}

TEST(CurrentDirectoryTest, HasNoTrailingSeparator) {
  std::string cwd = CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  // The root is the one exception, because there the separator is the whole path.
  EXPECT_TRUE(cwd == "/" || cwd.back() != '/');
}

}  // namespace
}  // namespace platform
