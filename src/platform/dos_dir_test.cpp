#include "platform/dos_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos_path.h"
#include "platform/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform_test::TempDir;
using platform_test::WriteBytes;

TEST(WildcardMatchTest, DosStarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "1.msg", true},        {"*.MSG", "123.MSG", true},
      {"*.MSG", "1.msg.bak", false},   {"*.MSG", "msg", false},
      {"*.*", "README", true},         {"*.*", "a.b.c", true},
      {"*", ".hidden", true},          {"?.*", "1.MSG", true},
      {"?.*", "12.MSG", false},        {"??.MSG", "1.MSG", true},
      {"??.MSG", "123.MSG", false},    {"LASTREAD", "LastRead", true},
      {"LASTREAD.*", "lastread", true}, {"NAME.", "name", true},
      {"*.DIR", "files.dir", true},     {"A*B*C", "aXXbYYc", true},
      {"A*B*C", "aXXbYY", false},       {"", "", true},
      {"", "a", false},                 {"*", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
  // A long pattern of stars stays fast (no backtracking blow-up).
  EXPECT_FALSE(WildcardMatch(std::string(200, '*') + "x", std::string(250, 'a')));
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
  std::string area_;
};

TEST_F(DosDirTest, ListsPlainFilesOrEntriesOfAnyKind) {
  std::vector<DirEntry> found;
  ASSERT_EQ(FindEntries(area_ + "*.MSG", ListKind::kPlainFiles, &found), 0);
  EXPECT_EQ(Names(found),
            (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "link.msg"}));
  for (const auto& e : found) {
    EXPECT_TRUE(e.is_regular);
    if (e.name == "link.msg") {
      EXPECT_EQ(e.size, 6);
    }
  }
  ASSERT_EQ(FindEntries(area_ + "*.msg", ListKind::kAnyEntry, &found), 0);
  EXPECT_EQ(Names(found), (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg",
                                                    "broken.msg", "link.msg", "sub.msg"}));
  for (const auto& e : found) {
    if (e.name == "sub.msg") {
      EXPECT_TRUE(e.is_directory);
    }
  }
  ASSERT_EQ(FindEntries(area_ + "*.*", ListKind::kAnyEntry, &found), 0);
  EXPECT_EQ(found.size(), 7u);
}

// A listing without sizes tells the same kinds: links are still followed, so a
// link to a file is a plain file and a broken one is none.
TEST_F(DosDirTest, ListingWithoutSizesKeepsTheKinds) {
  std::vector<DirEntry> with, without;
  ASSERT_EQ(FindEntries(area_ + "*.MSG", ListKind::kAnyEntry, &with), 0);
  ASSERT_EQ(FindEntries(area_ + "*.MSG", ListKind::kAnyEntry, &without, false), 0);
  ASSERT_EQ(Names(with), Names(without));
  auto by_name = [](std::vector<DirEntry> v) {
    std::sort(v.begin(), v.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return v;
  };
  with = by_name(with);
  without = by_name(without);
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i].is_regular, without[i].is_regular) << with[i].name;
    EXPECT_EQ(with[i].is_directory, without[i].is_directory) << with[i].name;
  }
  ASSERT_EQ(FindEntries(area_ + "*.MSG", ListKind::kPlainFiles, &without, false), 0);
  EXPECT_EQ(Names(without),
            (std::vector<std::string>{".hidden.msg", "1.MSG", "2.msg", "link.msg"}));
}

TEST_F(DosDirTest, MissingDirectoryIsThree) {
  std::vector<DirEntry> found{DirEntry{}};
  EXPECT_EQ(FindEntries(dir_.path() + "\\NONE\\*.MSG", ListKind::kPlainFiles, &found), 3);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(FindEntries(area_ + "1.MSG\\*.*", ListKind::kAnyEntry, &found), 3);
  EXPECT_EQ(FindEntries("Q:\\*.*", ListKind::kAnyEntry, &found), 3);
}

TEST_F(DosDirTest, ExistsSizeAndDelete) {
  EXPECT_TRUE(FileExists(area_ + "1.msg"));
  EXPECT_TRUE(FileExists(area_ + ".HIDDEN.MSG"));
  EXPECT_TRUE(FileExists(area_ + "LINK.MSG"));
  EXPECT_TRUE(FileExists(area_ + "*.MSG"));
  EXPECT_FALSE(FileExists(area_ + "SUB.MSG"));
  EXPECT_FALSE(FileExists(area_ + "BROKEN.MSG"));
  EXPECT_FALSE(FileExists(area_ + "3.MSG"));
  EXPECT_FALSE(FileExists(area_ + "NOPE\\1.MSG"));
  EXPECT_FALSE(FileExists(area_));

  EXPECT_EQ(EntrySize(area_ + "2.MSG"), 6);
  EXPECT_EQ(EntrySize(area_ + "SUB.MSG"), 0);
  EXPECT_EQ(EntrySize(area_ + "3.MSG"), -1);
  EXPECT_EQ(EntrySize(area_ + "LASTR*"), 2);

  EXPECT_EQ(DeleteFile(area_ + "1.msg"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "Area/1.MSG"));
  EXPECT_EQ(DeleteFile(area_ + "1.msg"), 2);
  EXPECT_EQ(DeleteFile(area_ + "NOPE\\1.MSG"), 3);
  EXPECT_EQ(DeleteFile(area_ + "SUB.MSG"), 5);
  EXPECT_TRUE(fs::is_directory(dir_ / "Area/sub.msg"));
}

TEST_F(DosDirTest, FreeSpacePerDrive) {
  std::string saved = StartDirectory();
  SetStartDirectory(dir_.path());
  fs::create_directories(dir_ / "dosdevices");
  fs::create_directory_symlink(dir_ / "Area", dir_ / "dosdevices/c:");
  EXPECT_GT(FreeSpace(0), 0);
  EXPECT_GT(FreeSpace(3), 0);  // C:
  EXPECT_EQ(FreeSpace(4), 0);  // D: is not mapped
  EXPECT_EQ(FreeSpace(27), 0);
  EXPECT_EQ(FreeSpace(-1), 0);
  SetStartDirectory(saved);
}

TEST(CurrentDirectoryTest, HasNoTrailingSeparator) {
  std::string cwd = CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_TRUE(cwd == "/" || cwd.back() != '/');
}

}  // namespace
}  // namespace platform
