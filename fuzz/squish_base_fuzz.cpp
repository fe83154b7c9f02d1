// A whole Squish base: the fuzz input holds NAME.SQD, NAME.SQI and NAME.SQL
// (fuzz::SplitParts, in that order; an empty part is a missing file, but for
// NAME.SQI beside a NAME.SQD, which is then an empty index). The
// files are checked by the test fixtures' checker; the base object walks
// every message (header, texts through GetString), walks back, runs the fast
// search and the interface's search, and reads last-read entries. Then it
// writes: a message into a base the checker found sound must be stored
// (unless the base has no UMSGID left), leave the base sound and be read
// back with the messages before it; a write refused leaves the files as they
// were; a last-read entry written reads back, and no other entry changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/squish_check.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux_file_system.h"
#include "squish/squish_message_base.h"

namespace {

const char* const kNames[] = {"base.sqd", "base.sqi", "base.sql"};

int Walk(squish::SquishMessageBase& base) {
  int seen = 0;
  for (base.SeekFirst(1); base.SeekFound() && seen < 512; base.SeekNext()) {
    base.ReadHeader();
    (void)base.GetFrom();
    (void)base.GetSubj();
    (void)base.GetDate();
    (void)base.GetTime();
    (void)base.GetOrig();
    (void)base.IsExportPending();
    base.StartText();
    for (int lines = 0; !base.EndOfText() && lines < 4096; ++lines) base.GetString(72);
    ++seen;
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 3);
  fuzz::ClearFolder();
  for (size_t i = 0; i < 3; ++i) {
    if (!parts[i].empty() || (i == 1 && !parts[0].empty())) fuzz::WriteFile(kNames[i], parts[i]);
  }
  const std::string sqd(parts[0]), sqi(parts[1]);
  const bool sound = !parts[0].empty() && fixtures::CheckSquishBytes(sqd, sqi).empty();

  platform::FakeClock clock;
  platform::LinuxFileSystem disk(fuzz::Folder(), clock);
  fuzz::ConfinedFileSystem fs(disk, fuzz::Folder());
  squish::SquishMessageBase base(fs);
  base.SetMsgPath(fuzz::PathOf("base"));
  for (int user = 0; user < 4; ++user) (void)base.GetLastRead(user);
  (void)base.CountMsgs();
  if (base.OpenBase() != 0) {
    if (sound) __builtin_trap();  // a sound base opens
    return 0;
  }
  const int before = Walk(base);
  (void)base.GetHighMsgNum();
  base.SeekFirst(0x7FFFFFFF);
  base.SeekFirst(base.GetHighMsgNum());
  for (int back = 0; base.SeekFound() && back < 64; ++back) base.SeekPrior();
  int found = 0;
  for (int32_t n = base.SeekToAny(1, {"All", "Sysop"}, msgbase::NameMatch::kIgnoreCase);
       n != 0 && found < 512;
       n = n == INT32_MAX
               ? 0
               : base.SeekToAny(n + 1, {"All", "Sysop"}, msgbase::NameMatch::kIgnoreCase)) {
    ++found;
  }
  found = 0;
  for (base.SeekFirstTo("all", "John Doe"); base.SeekToFound() && found < 512; base.SeekNextTo()) {
    ++found;
  }
  base.SetMsgLoc(1);
  (void)base.IsDeleted();
  // What the scans and readers ask: the numbers, the exact search by the
  // hash, the header texts with the area's zone.
  const msgbase::AreaNumbers numbers = base.ScanNumbers();
  if (sound && numbers.code != 0) __builtin_trap();
  base.SetDefaultZone(2);
  found = 0;
  for (int32_t n = base.SeekToAny(1, {"All", "John Doe"}, msgbase::NameMatch::kExact);
       n != 0 && found < 512; n = n == INT32_MAX ? 0
                                                 : base.SeekToAny(n + 1, {"All", "John Doe"},
                                                                  msgbase::NameMatch::kExact)) {
    if (!base.HeaderLoaded() || (base.GetTo() != "All" && base.GetTo() != "John Doe")) {
      __builtin_trap();  // a match is loaded and is to one of the names
    }
    (void)base.GetHeaderTexts();
    (void)base.GetOrig();
    ++found;
  }

  base.SetMailType(1);
  base.StartNewMessage();
  base.SetFrom("Fuzz");
  base.SetTo("All");
  base.SetSubj("Written");
  base.SetDate("11-03-93");
  base.SetTime("14:05:06");
  base.SetLocal(true);
  base.WriteLine("\x01MSGID: 2:250/10 1");
  base.WriteLine("The text");
  const uint16_t rc = base.WriteMsg();
  if (rc != 0 && (fuzz::ReadFile("base.sqd") != sqd || fuzz::ReadFile("base.sqi") != sqi)) {
    __builtin_trap();  // a refused write changes nothing
  }
  if (sound) {
    if (rc != 0 && rc != squish::kBaseFull) __builtin_trap();
    if (rc == 0) {
      const std::string after_sqd = fuzz::ReadFile("base.sqd");
      const std::string after_sqi = fuzz::ReadFile("base.sqi");
      if (!fixtures::CheckSquishBytes(after_sqd, after_sqi).empty()) __builtin_trap();
      const int32_t number = base.GetMsgNum();
      base.SeekFirst(number);
      base.ReadHeader();
      if (base.GetMsgNum() != number || base.GetSubj() != "Written") __builtin_trap();
      if (before < 500 && Walk(base) != before + 1) __builtin_trap();
    }
  }
  const std::string old_sql = fuzz::ReadFile("base.sql");
  base.SetLastRead(3, 77);
  if (base.GetLastRead(3) != 77) __builtin_trap();
  const std::string new_sql = fuzz::ReadFile("base.sql");
  const size_t cut = old_sql.size() <= 12 ? old_sql.size() - old_sql.size() % 4 : old_sql.size();
  for (size_t i = 0; i < old_sql.size(); ++i) {
    if (i >= 12 && i < 16) continue;
    const char expected = i < cut ? old_sql[i] : '\0';  // a cut entry before it reads 0
    if (new_sql.size() <= i || new_sql[i] != expected) __builtin_trap();
  }
  base.CloseBase();
  return 0;
}
