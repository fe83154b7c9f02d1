// The base checker passes sound bases, and what a writer's append leaves when
// it ends half way; it names each broken rule between the files.
#include "fixtures/squish_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/squish_files.h"

namespace squish {
namespace {

namespace sq = fixtures::sq;

// Overwrites four bytes in place, low byte first, so 0x100 becomes 00 01 00 00. The range must
// already exist: at() throws past the end, so this never makes a file longer.
void PutLong(std::string& file, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) file.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(SquishCheckTest, AHalfDoneAppendIsNoFaultOtherBrokenLinksAre) {
  std::vector<fixtures::SquishMsg> msgs(3);
  msgs[1].to = "Sysop";
  const fixtures::SquishFiles base = fixtures::SquishBaseBytes(msgs);
  const std::string sqd(base.sqd.begin(), base.sqd.end());
  const std::string sqi(base.sqi.begin(), base.sqi.end());
  const uint32_t begin = fixtures::GetLong(sqd, sq::kBeginFrame);
  const uint32_t last = fixtures::GetLong(sqd, sq::kLastFrame);
  const uint32_t end = fixtures::GetLong(sqd, sq::kEndFrame);
  // A record of the next message: its frame at the end of the data.
  std::string next_record(12, '\0');
  // The record points at EndFrame, where the next frame would start, and carries UMSGID 4, one
  // past the three messages.
  PutLong(next_record, 0, end);
  PutLong(next_record, 4, 4);
  PutLong(next_record, 8, fixtures::SquishHash("All"));
  // All FF with a zero offset is the same twelve bytes that IndexRecord::Blank() encodes to.
  std::string blank(12, '\xFF');
  PutLong(blank, 0, 0);

  struct Case {
    const char* what;
    std::function<void(std::string& d, std::string& i)> change;
    // The exact list the checker must return, in order; an empty list means the base passes. Index
    // records count from 0, so after three messages the first added record is 3 and the second is
    // 4.
    std::vector<std::string> problems;
  } cases[] = {
      {"sound", [](std::string&, std::string&) {}, {}},
      {"the last frame linked to a frame not yet counted, its bytes appended",
       [&](std::string& d, std::string&) {
         // Only the link changes. The header's EndFrame and message count stay as they were, which
         // is what marks the append as unfinished.
         PutLong(d, last + sq::kNext, end);
         d += std::string(sq::kFrameHeader + sq::kXmsg, 'x');
       },
       {}},
      {"the link left after the appended bytes were cut off",
       [&](std::string& d, std::string&) { PutLong(d, last + sq::kNext, end); },
       {}},
      {"the record of the append past num_msg, then a blank one",
       [&](std::string&, std::string& i) { i += next_record + blank; },
       {}},
      {"a middle frame linked past the end",
       [&](std::string& d, std::string&) { PutLong(d, begin + sq::kNext, end); },
       {"message frame at " + std::to_string(end) + ": outside the data",
        "message chain of 1 frames, num_msg 3"}},
      {"a record past num_msg naming a frame inside the data",
       [&](std::string&, std::string& i) { i += sqi.substr(0, 12); },
       {"index record 3 past num_msg is not blank"}},
      {"a second record of an append",
       [&](std::string&, std::string& i) { i += next_record + next_record; },
       {"index record 4 past num_msg is not blank"}},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh copies of the sound files, so one case's damage does not reach
    // the next.
    std::string d = sqd, i = sqi;
    c.change(d, i);
    std::vector<std::string> got = fixtures::CheckSquishBytes(d, i);
    EXPECT_EQ(got, c.problems) << c.what;
  }
}

}  // namespace
}  // namespace squish
