// The base checker passes sound bases, including those other programs leave,
// and names each broken rule between the files.
#include "fixtures/hudson_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fixtures/bbs_dir.h"
#include "fixtures/hudson_files.h"

namespace hudson {
namespace {

using fixtures::HudsonMsg;

// Copies by iterator range, so zero bytes inside a record survive and the string's size is the
// file's size, which the length and record count rules depend on.
std::string Str(const fixtures::Bytes& b) { return std::string(b.begin(), b.end()); }

// The two trailing empty initialisers leave both export lists absent rather than present with no
// entries; a test that needs one assigns it afterwards.
fixtures::HudsonBaseContents ToBaseBytes(const fixtures::HudsonFiles& f) {
  return fixtures::HudsonBaseContents{Str(f.info), Str(f.idx), Str(f.toidx), Str(f.hdr), Str(f.txt),
                                      {},          {}};
}

// Overwrites a little-endian word in place: 9 at offset 2 becomes the bytes 09 00. at() throws
// when the offset lies past the end, so a wrong offset fails the test instead of changing memory
// elsewhere.
void PutWord(std::string& file, size_t offset, uint16_t v) {
  file.at(offset) = static_cast<char>(v & 0xFF);
  file.at(offset + 1) = static_cast<char>(v >> 8);
}

// Four messages on two boards: record 1 deleted, record 2 marked received,
// record 3 with a text of three blocks.
std::vector<HudsonMsg> SoundMessages() {
  // The expected texts in the cases below are tied to these messages: a change to their order,
  // numbers, boards or text lengths changes the counts and record numbers quoted there. One of the
  // four is deleted, hence an ActiveCount of 3.
  std::vector<HudsonMsg> msgs(4);
  msgs[0].board = 1;
  msgs[0].text = "First\r";
  msgs[1].board = 2;
  msgs[1].deleted = true;
  msgs[2].board = 2;
  msgs[2].to = "John Doe";
  msgs[2].received_marker = true;
  // The highest valid board: its BoardActive word lies at 6 + 2 * 199 = 404, the last two bytes of
  // the 406-byte counters record.
  msgs[3].board = 200;
  msgs[3].number = 10;  // numbers may jump
  // 601 bytes split into blocks of 255 + 255 + 91. The three messages before it take blocks 0 to
  // 2, so this text starts at block 3 and MSGTXT.BBS holds 6 blocks.
  msgs[3].text = std::string(600, 'x') + "\r";
  return msgs;
}

// Puts every problem on its own line, so one string comparison catches a missing, an extra or a
// reordered problem and prints the whole list on failure. No problems give an empty string.
std::string Joined(const std::vector<std::string>& problems) {
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  return all;
}

TEST(CheckHudsonBase, PassesSoundBases) {
  EXPECT_EQ(
      Joined(fixtures::CheckHudsonBase(ToBaseBytes(fixtures::HudsonBaseBytes(SoundMessages())))),
      "");
  // A newly created base: only the counters record, LowestNumber 1.
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(ToBaseBytes(fixtures::HudsonBaseBytes({})))), "");
  // A directory without any base file is a place for a new one.
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(fixtures::HudsonBaseContents{})), "");

  // Other programs create bases with LowestNumber 0 and may leave leftovers
  // after texts; the last message may be deleted, so HighestNumber lies above
  // every number in use.
  fixtures::HudsonBaseOptions other;
  other.lowest_number = 0;
  other.fill = 0xA5;
  std::vector<HudsonMsg> msgs = SoundMessages();
  msgs.push_back(HudsonMsg{});
  msgs.back().deleted = true;
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(ToBaseBytes(fixtures::HudsonBaseBytes(msgs, other)))),
            "");
}

TEST(CheckHudsonBase, ReadsTheFilesWhateverTheCaseOfTheirNames) {
  fixtures::BbsDir tmp;
  const std::string dir = tmp.path();
  fixtures::WriteHudsonBase(dir, SoundMessages(), /*lower_case_names=*/true);
  // A third spelling beside the lower-case base files. Entry 2 names an existing header record (0
  // to 3), so the list adds no problem.
  fixtures::WriteHudsonExportList(dir, "EchoMail.Bbs", {2});
  const fixtures::HudsonBaseContents b = fixtures::ReadHudsonBase(dir);
  // Must stop the test when a file was not found, because the sizes below are read through these
  // optionals.
  ASSERT_TRUE(b.info && b.idx && b.toidx && b.hdr && b.txt && b.echomail);
  EXPECT_FALSE(b.netmail);
  EXPECT_EQ(b.info->size(), 406u);
  EXPECT_EQ(b.hdr->size(), 4 * 187u);
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(b)), "");

  // The file is removed under its lower-case name on disk, yet the report gives the base's
  // upper-case spelling.
  std::filesystem::remove(dir + "/msgtoidx.bbs");
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(dir))),
            "some base files are missing: MSGTOIDX.BBS\n");
}

TEST(CheckHudsonBase, NamesEachBrokenRule) {
  struct Case {
    const char* damage;
    // Runs before the files are built, so the change reaches each file made from the messages and
    // they still agree with each other.
    std::function<void(std::vector<HudsonMsg>&)> edit_messages;
    // Runs on the finished bytes, so one file can be made to contradict the others.
    std::function<void(fixtures::HudsonBaseContents&)> edit_files;
    const char* problem;  // the one problem reported
  };
  // A null function skips that step. Offsets into MSGHDR.BBS are 187 * record + field: 24 is the
  // attribute byte (0x01 deleted, 0x10 received), 26 the board, 0 the number. Setting the first
  // byte of MSGTOIDX.BBS to 2 shortens the length of "All", which then reads "Al".
  const Case cases[] = {
      {"no text file", nullptr, [](fixtures::HudsonBaseContents& b) { b.txt.reset(); },
       "some base files are missing: MSGTXT.BBS"},
      {"two files only", nullptr,
       [](fixtures::HudsonBaseContents& b) {
         b.idx.reset();
         b.toidx.reset();
         b.hdr.reset();
       },
       "some base files are missing: MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS"},
      {"counters record too long", nullptr,
       [](fixtures::HudsonBaseContents& b) { b.info->push_back('\0'); },
       "MSGINFO.BBS is 407 bytes long, not 406"},
      {"counters record too short", nullptr,
       [](fixtures::HudsonBaseContents& b) { b.info->resize(405); },
       "MSGINFO.BBS is 405 bytes long, not 406"},
      {"addressee record missing", nullptr,
       [](fixtures::HudsonBaseContents& b) { b.toidx->resize(3 * 36); },
       "record counts differ: MSGIDX.BBS 4, MSGTOIDX.BBS 3, MSGHDR.BBS 4"},
      {"header half appended", nullptr,
       [](fixtures::HudsonBaseContents& b) { b.hdr->append(100, '\0'); },
       "MSGHDR.BBS ends in a partial record: 100 bytes after 4 whole records of 187"},
      {"text block half appended", nullptr,
       [](fixtures::HudsonBaseContents& b) { b.txt->append(1, '\0'); },
       "MSGTXT.BBS ends in a partial record: 1 bytes after 6 whole records of 256"},
      {"boards differ", nullptr,
       [](fixtures::HudsonBaseContents& b) { (*b.hdr)[187 * 0 + 26] = 5; },
       "message record 0: board 1 in MSGIDX.BBS, 5 in MSGHDR.BBS"},
      {"board 0", [](std::vector<HudsonMsg>& m) { m[0].board = 0; }, nullptr,
       "message record 0: board 0 outside 1..200"},
      {"deleted bit only", nullptr,
       [](fixtures::HudsonBaseContents& b) { (*b.hdr)[187 * 3 + 24] |= 0x01; },
       "message record 3: deleted by the deleted bit in MSGHDR.BBS but not by number 0xFFFF in "
       "MSGIDX.BBS, \"* Deleted *\" in MSGTOIDX.BBS"},
      {"deleted bit missing", nullptr,
       [](fixtures::HudsonBaseContents& b) { (*b.hdr)[187 * 1 + 24] &= ~0x01; },
       "message record 1: deleted by number 0xFFFF in MSGIDX.BBS, \"* Deleted *\" in "
       "MSGTOIDX.BBS but not by the deleted bit in MSGHDR.BBS"},
      {"numbers differ", nullptr,
       [](fixtures::HudsonBaseContents& b) { PutWord(*b.hdr, 187 * 2, 7); },
       "message record 2: number 3 in MSGIDX.BBS, 7 in MSGHDR.BBS"},
      {"addressees differ", nullptr, [](fixtures::HudsonBaseContents& b) { (*b.toidx)[0] = 2; },
       "message record 0: addressee \"Al\" in MSGTOIDX.BBS, \"All\" in MSGHDR.BBS"},
      {"received marker without the bit", nullptr,
       [](fixtures::HudsonBaseContents& b) { (*b.hdr)[187 * 2 + 24] &= ~0x10; },
       "message record 2: \"* Received *\" without the received bit"},
      {"numbers fall", [](std::vector<HudsonMsg>& m) { m[3].number = 2; }, nullptr,
       "message record 3: number 2 does not grow past 3 of record 2"},
      {"number 0", nullptr,
       [](fixtures::HudsonBaseContents& b) {
         // Number 0 goes into both the index and the header; in one alone it would also be
         // reported as differing numbers.
         PutWord(*b.idx, 0, 0);
         PutWord(*b.hdr, 0, 0);
       },
       "message record 0: number 0"},
      {"number above HighestNumber", nullptr,
       [](fixtures::HudsonBaseContents& b) { PutWord(*b.info, 2, 9); },
       "message record 3: number 10 above HighestNumber 9"},
      {"ActiveCount off", nullptr, [](fixtures::HudsonBaseContents& b) { PutWord(*b.info, 4, 4); },
       "ActiveCount 4, but 3 messages are not deleted"},
      {"BoardActive off", nullptr,
       [](fixtures::HudsonBaseContents& b) { PutWord(*b.info, 6 + 2 * 199, 0); },
       "BoardActive of board 200 0, but 1 messages on it are not deleted"},
      {"text cut short", nullptr, [](fixtures::HudsonBaseContents& b) { b.txt->resize(5 * 256); },
       "message record 3: text blocks 3 + 3 run past the 5 blocks of MSGTXT.BBS"},
      {"export entry past the headers", nullptr,
       [](fixtures::HudsonBaseContents& b) {
         // Two little-endian entries, 0 and 4. With four headers the last valid record is 3, so 4
         // is the first value out of range.
         b.netmail = {0, 0, 4, 0};
       },
       "NETMAIL.BBS entry 1 names header record 4, but MSGHDR.BBS holds 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    // Built anew for each case, so no damage carries over to the next one.
    std::vector<HudsonMsg> msgs = SoundMessages();
    if (c.edit_messages) c.edit_messages(msgs);
    fixtures::HudsonBaseContents b = ToBaseBytes(fixtures::HudsonBaseBytes(msgs));
    if (c.edit_files) c.edit_files(b);
    EXPECT_EQ(Joined(fixtures::CheckHudsonBase(b)), std::string(c.problem) + "\n");
  }
}

TEST(CheckHudsonBase, PartialLastRecordsOnlyWhenAllowed) {
  fixtures::HudsonBaseContents b = ToBaseBytes(fixtures::HudsonBaseBytes(SoundMessages()));
  // Each tail is shorter than one record (1 of 3 bytes, 20 of 36, 186 of 187, 255 of 256), so the
  // whole record counts stay 4, 4, 4 and 6 and still agree.
  b.idx->append(1, '\x05');
  b.toidx->append(20, 'a');
  b.hdr->append(186, '\0');
  b.txt->append(255, 'x');
  // One whole entry for record 1, then half an entry. The explicit length is needed because the
  // text holds a zero byte, at which a plain literal would end.
  b.echomail = std::string("\x01\x00\x03", 3);
  // One problem for each of the four base files with a tail and one for the export list.
  EXPECT_EQ(fixtures::CheckHudsonBase(b).size(), 5u);
  EXPECT_EQ(Joined(fixtures::CheckHudsonBase(
                b, fixtures::HudsonCheckOptions{.allow_partial_last_record = true})),
            "");
}

}  // namespace
}  // namespace hudson
