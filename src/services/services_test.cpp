// The user information screen and the new files scan, run in-process against
// a scripted caller.
#include <gtest/gtest.h>

#include <cstdint>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "services/new_files.h"
#include "services/user_info.h"

namespace {

TEST(PackedDate, PacksAndUnpacksAsTheHostStoresDates) {
  // The packed figures are mostly written out as sums, so that the table shows the layout instead
  // of repeating a call to pack_date.
  struct Case {
    int month, day, year;
    uint16_t packed;
  };
  const Case cases[] = {
      {11, 3, 1993, 0xBB63},
      {11, 3, 93, 0xBB63},             // two-digit years from 80 are 19xx
      {1, 5, 5, 105 * 512 + 32 + 5},   // and below 80 20xx: 2005
      {1, 5, 26, 126 * 512 + 32 + 5},  // an upload of 2026
      {12, 31, 80, 80 * 512 + 12 * 32 + 31},
      {12, 31, 2027, 127 * 512 + 12 * 32 + 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::pack_date(c.month, c.day, c.year), c.packed);
    int m = 0, d = 0, y = 0;
    services::unpack_date(c.packed, &m, &d, &y);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    // Unpacking gives the full year, so a two-digit input is expanded before it is compared: 5
    // becomes 2005 and 93 becomes 1993.
    EXPECT_EQ(y, c.year < 80 ? c.year + 2000 : c.year < 1900 ? c.year + 1900 : c.year);
  }
  // The scan compares packed dates as numbers, so the order must hold across a year's end: 47519
  // for the last day of 1992, 47649 for the next day.
  EXPECT_LT(services::pack_date(12, 31, 1992), services::pack_date(1, 1, 1993));
  // Out-of-range figures wrap in 16 bits (2028 is 128 years: bit 16 is lost).
  EXPECT_EQ(services::pack_date(1, 1, 2028), 32 + 1);
  // Month 99 does not fit its four bits and carries into the year: 3168 would unpack as month 3,
  // day 0 of 1906. The test fixes the plain sum, with no range check.
  EXPECT_EQ(services::pack_date(99, 0, 1900), static_cast<uint16_t>(99 * 32));
  services::pack_date(INT32_MAX, INT32_MAX, INT32_MAX);  // no overflow (sanitizer)
}

// GoogleTest builds a new fixture for each test, so changes a test makes to the record do not
// reach the next one.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::DropFile drop;
    drop.security = 100;
    drop.location = "Springfield";
    h_.StartCaller(drop);
    // The scan appends "FBOARDS.DAT" directly to this path, so it has to end in a separator.
    h_.v.setup.config.area_dir = h_.dir.path() + "/data/";
    h_.dir.MakeDir("data");
    h_.dir.MakeDir("files");
    data::UserRecord& u = h_.v.caller.user;
    u.Handle = "Johnny";
    u.FullName = "John Doe";
    u.FromText1 = "North";
    u.FromText2 = "South";
    u.UserNumber = 5;
    u.Calls = 10;
    u.CallsToday = 2;
    // Lies between the area levels 0 and 20 used below, so that one kind of area is open to the
    // caller and the other is not.
    u.FileLevel = 10;
    // The scan date whenever a test answers "n" to the question about changing it.
    u.LastCallDate = services::pack_date(11, 3, 1993);
  }
  // Queues the one key that the screen waits for at its end, then runs the screen on the record as
  // the test has set it up.
  fixtures::DoorOutcome Info() {
    h_.line.Keys(" ");
    return h_.Run([&] { services::show_user_information(h_.v.kit, h_.v.caller); });
  }
  fixtures::DoorHarness h_;
};

// The ratios follow from the figures set here: 15 + 4 + 1 = 20 posts over 10 calls is 2.00, 12
// downloads over 0 uploads raised to 1 is 12.00, and 2 KByte over 0.5 raised to 1 is 2.00.
TEST_F(ServicesTest, UserInformationShowsTheRecordAndItsRatios) {
  data::UserRecord& u = h_.v.caller.user;
  // Given out of order on purpose: the screen walks from A to Z and must show "ACZ".
  u.FlagLetters = fixtures::FlagBits("ZCA");
  u.PublicPosts = 15;
  u.PrivatePosts = 4;
  u.FeedbackPosts = 1;
  u.Downloads = 12;
  u.Uploads = 0;
  u.UploadK = 0.5;
  u.DownloadK = 2;
  h_.v.caller.other_name = "Jd";
  fixtures::DoorOutcome out = Info();
  EXPECT_FALSE(out.ended);
  const std::string& t = out.text;
  for (const char* want :
       {" VELTOR v2.20 Door Information.", "Handle    : Johnny", "Real Name : John Doe",
        "Other name: Jd", "From      : North, Springfield, South", "User #    : 5",
        "User SL   : 100", "# of Calls: 10", "Calls Today : 2", "AR Flags  : ACZ", "Total   : 20",
        "Call/Post Ratio : 2.00 message(s) written every call.", "Uploads: 0",
        "DL/UL Ratio     : 12.00 file(s) downloaded per 1 file uploaded",
        "DL K/UL K Ratio : 2.00 KByte(s) downloaded per 1 KByte uploaded."}) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  }
  // The substituted divisors do not change the record.
  EXPECT_EQ(u.Uploads, 0);
  EXPECT_EQ(u.UploadK, 0.5);
}

// Kilobyte totals round as the DOS program printed them: halves away from
// zero.
TEST_F(ServicesTest, KilobyteTotalsRoundHalvesUp) {
  // An exact half whose whole part is even. Rounding halves to even would give 1234, so this value
  // tells the two rules apart.
  h_.v.caller.user.UploadK = 1234.5;
  h_.v.caller.user.DownloadK = 2.49;
  fixtures::DoorOutcome out = Info();
  EXPECT_NE(out.text.find("UL K: 1235"), std::string::npos) << out.text;
  // The newline in the wanted text proves that no decimals follow the 2.
  EXPECT_NE(out.text.find("DL K: 2\n"), std::string::npos) << out.text;
}

TEST_F(ServicesTest, UserInformationEdges) {
  data::UserRecord& u = h_.v.caller.user;
  u.Handle = "JOHN DOE";  // same as the full name apart from case
  u.FlagLetters = 1;      // only the "@" bit: no letters
  u.Calls = 0;            // no calls on record must not divide by zero
  u.PublicPosts = 3;
  fixtures::DoorOutcome out = Info();
  EXPECT_FALSE(out.ended);
  // The handle's label must be missing as well as its value, since the whole field is left out
  // when the names match.
  EXPECT_EQ(out.text.find("Handle"), std::string::npos);
  EXPECT_NE(out.text.find("AR Flags  : None"), std::string::npos);
  // 3 posts over 0 calls, with the divisor raised to 1.
  EXPECT_NE(out.text.find("Call/Post Ratio : 3.00"), std::string::npos);
  // With neither uploads nor downloads the quotient is 0, which the screen shows as "1.00".
  EXPECT_NE(out.text.find("DL/UL Ratio     : 1.00"), std::string::npos);
  EXPECT_NE(out.text.find("DL K/UL K Ratio : 1.00"), std::string::npos);
  // The opposite case: calls on record but no posts, so it is the ratio itself that is 0 and not
  // the divisor.
  u.PublicPosts = 0;
  u.Calls = 4;
  out = Info();
  EXPECT_NE(out.text.find("Call/Post Ratio : 1.00"), std::string::npos);
}

TEST_F(ServicesTest, NewFilesListsFilesFromTheScanDateOn) {
  const std::string files = h_.dir.Path("files");
  fixtures::WriteFile(files, "NEW.ZIP", fixtures::Bytes(3, 'x'));
  // Eight digits fill the size field completely, so this row has no padding in front of the
  // number.
  fixtures::WriteFile(files, "BIG.ZIP", fixtures::Bytes(12345678, 'x'));
  // One row for each outcome: on the scan date, a day too early, no name, hidden by its flag,
  // listed but not on disk, and a size of full width.
  fixtures::WriteDirList(files, "UPLOADS",
                         {
                             {"NEW.ZIP", "Dated on the scan date", "11/03/93", 0, {}},
                             {"OLD.ZIP", "The day before", "11/02/93", 0, {}},
                             {"", "A free record", "12/01/93", 0, {}},
                             {"HIDDEN.ZIP", "Not listed", "12/01/93", 1, {}},
                             {"GONE.ZIP", std::string(70, 'd'), "01/01/94", 0, {}},
                             {"BIG.ZIP", "Eight digits", "11/04/93", 0, {}},
                         });
  // Three areas share the UPLOADS list with the first but must stay closed: one for its "@" list
  // name, one for level 20 against the caller's 10, one for flag F. The last two are open, but one
  // has no list and the other no new files.
  fixtures::WriteFboards(h_.dir.Path("data"), {
                                                  {"Uploads", "UPLOADS", files, 0, '@', {}},
                                                  {"Skipped", "@UPLOADS", files, 0, '@', {}},
                                                  {"High level", "UPLOADS", files, 20, '@', {}},
                                                  {"Needs flag", "UPLOADS", files, 0, 'F', {}},
                                                  {"No list", "NOLIST", files, 0, '@', {}},
                                                  {"Old only", "OLDLIST", files, 0, '@', {}},
                                              });
  fixtures::WriteDirList(files, "OLDLIST", {{"OLD.ZIP", "Before", "01/01/90", 0, {}}});
  // The "n" keeps the date, the first space ends the pause after the listing and the second leaves
  // the closing screen.
  h_.line.Keys("n").Keys(" ").Keys(" ");
  fixtures::DoorOutcome out =
      h_.Run([&] { services::new_files_scan(h_.v.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  const std::string& t = out.text;
  EXPECT_NE(t.find("VELTOR TEST BBS records say you called last on 11/03/93"), std::string::npos)
      << t;
  EXPECT_NE(t.find("No thanks"), std::string::npos);
  EXPECT_NE(t.find("Scanning for NEW files since 11/03/93"), std::string::npos);
  // The name is padded to 13 and the size to 8, which puts 6 + 7 = 13 spaces between "NEW.ZIP" and
  // the 3.
  EXPECT_NE(t.find("NEW.ZIP             3 Dated on the scan date"), std::string::npos) << t;
  EXPECT_NE(t.find("BIG.ZIP      12345678 Eight digits"), std::string::npos);
  // The description is 70 characters long; the newline straight after 56 of them proves the cut.
  EXPECT_NE(t.find("GONE.ZIP      Offline " + std::string(56, 'd') + "\n"), std::string::npos);
  for (const char* absent : {"OLD.ZIP", "HIDDEN", "Skipped", "High level", "Needs flag"})
    EXPECT_EQ(t.find(absent), std::string::npos) << absent;
  EXPECT_NE(t.find(files + "\\NOLIST.DIR not found, skipping area"), std::string::npos) << t;
  EXPECT_NE(t.find("New files scan completed."), std::string::npos);
  // No key is left over, so the scan paused exactly as often as the script expects.
  EXPECT_TRUE(h_.line.exhausted());
  // An area without new files takes its heading off the screen again.
  const std::string listed = out.received.substr(0, out.received.find("Press any key"));
  // The heading was sent and then rubbed out, so it has to be looked for on the resulting screen
  // and not in the raw output. The text is cut at the first pause because the closing screen
  // clears everything.
  const std::string screen = fixtures::ScreenText(listed);
  EXPECT_NE(screen.find("Scanning area : Uploads"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Old only"), std::string::npos) << screen;
}

TEST_F(ServicesTest, NewFilesWithATypedDateAndAQuitAtTheFoot) {
  const std::string files = h_.dir.Path("files");
  std::vector<fixtures::FileEntry> entries;
  // 40 files are more than fit above row 21, so the scan has to stop for a key before the last
  // one.
  for (int i = 0; i < 40; ++i)
    entries.push_back({"F" + std::to_string(i) + ".ZIP", "File", "01/06/05", 0, {}});
  fixtures::WriteDirList(files, "MANY", entries);
  fixtures::WriteFboards(h_.dir.Path("data"), {{"Many", "MANY", files, 0, '@', {}}});
  // 01/05/05 is 5 January 2005: the files of the next day are newer. The
  // typed date's line end is the only one before the blank row.
  h_.line.Keys("y").Keys("010505\r").Keys("q").Keys(" ");
  fixtures::DoorOutcome out =
      h_.Run([&] { services::new_files_scan(h_.v.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_NE(out.text.find("01/05/05\n\nScanning for NEW files since 01/05/05"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("Press \"Q\" to Quit any other key to continue"), std::string::npos);
  EXPECT_NE(out.text.find("F0.ZIP"), std::string::npos);
  // The last file must be missing, as "q" ends the scan at the first stop.
  EXPECT_EQ(out.text.find("F39.ZIP"), std::string::npos);
  EXPECT_NE(out.text.find("New files scan completed."), std::string::npos);
  // The typed date stays in the caller's record after the scan has returned.
  EXPECT_EQ(h_.v.caller.user.LastCallDate, services::pack_date(1, 5, 2005));
  EXPECT_TRUE(h_.line.exhausted());
}

TEST_F(ServicesTest, NewFilesWithoutOrWithBrokenHostFiles) {
  // One key is enough: without the area file the scan returns before any pause.
  h_.line.Keys("n");
  fixtures::DoorOutcome out =
      h_.Run([&] { services::new_files_scan(h_.v.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_NE(out.text.find("Unable to scan for new files."), std::string::npos);
  EXPECT_NE(h_.dir.Read("vltr1.log").find("FBOARDS.DAT not found."), std::string::npos);

  const std::string files = h_.dir.Path("files");
  const std::string list = fixtures::WriteDirList(files, "L", {{"A.ZIP", "a", "01/01/99", 0, {}}});
  // Ten zero bytes after the one whole record make a second record that is too short to read.
  fixtures::AppendBytes(list, fixtures::Bytes(10, 0));
  fixtures::WriteFboards(h_.dir.Path("data"), {{"Area", "L", files, 0, '@', {}}});
  // No key follows for the pauses, because the run fails at the short record before it reaches
  // one.
  h_.line.Keys("n");
  out = h_.Run([&] { services::new_files_scan(h_.v.kit, h_.v.setup, h_.v.caller); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 100);
  // The whole record before the short one is listed first.
  EXPECT_NE(out.text.find("A.ZIP"), std::string::npos) << out.text;
}

}  // namespace
