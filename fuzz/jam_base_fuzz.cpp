// A whole JAM base: the fuzz input holds the .jhr, .jdx, .jdt and .jlr
// (fuzz::SplitParts, in that order; an empty part is a missing file). The
// files are checked, with and without unfinished appends allowed; the base
// object walks every message forward and a few back, reads each header and
// text as the copy into MSGTMP does, searches by receiver and reads a
// last-read pointer. Then it writes a message and a last-read record: on a
// base the checker found sound it must stay sound, with the new message
// found where it was written (anything else is a finding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/jam_check.h"
#include "fuzz/fuzz_support.h"
#include "jam/jam_message_base.h"
#include "msgbase/kinds.h"
#include "platform/clock.h"
#include "platform/linux_file_system.h"

namespace {

const char* const kNames[] = {"general.jhr", "general.jdx", "general.jdt", "general.jlr"};

void ReadAll(jam::JamMessageBase& base) {
  base.GetHighMsgNum();
  base.CountMsgs();
  base.GetLastRead(3);
  base.SeekFirst(1);
  for (int messages = 0; base.SeekFound() && messages < 512; ++messages) {
    base.ReadHeader();
    base.GetFrom();
    base.GetDate();
    base.GetOrig();
    base.StartText();
    for (int lines = 0; !base.EndOfText() && lines < 4096; ++lines) base.GetString(72);
    base.SeekNext();
  }
  base.SetMsgLoc(base.GetHighMsgNum());
  for (int back = 0; back < 16 && base.SeekFound(); ++back) base.SeekPrior();
  for (int32_t from = 1, found = 0;
       found < 64 && base.SeekToAny(from, {"All", "Sysop"}, msgbase::NameMatch::kIgnoreCase) != 0;
       ++found) {
    from = base.GetMsgNum() + 1;
  }
  base.SeekFirstTo("all", "");
}

[[noreturn]] void Finding() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 4);
  fuzz::ClearFolder();
  for (size_t i = 0; i < 4; ++i) {
    if (!parts[i].empty()) fuzz::WriteFile(kNames[i], parts[i]);
  }
  const bool sound = fixtures::CheckJamBase(fuzz::Folder(), "general").empty();
  fixtures::JamCheckOptions unfinished;
  unfinished.allow_unfinished = true;
  (void)fixtures::CheckJamBase(fuzz::Folder(), "general", unfinished);

  platform::FakeClock clock;
  platform::LinuxFileSystem disk(fuzz::Folder(), clock);
  fuzz::ConfinedFileSystem fs(disk, fuzz::Folder());
  jam::JamMessageBase base(fs);
  base.SetMsgPath(fuzz::PathOf("general"));
  base.SetUserName("Sysop");
  if (base.OpenBase() != 0) return 0;
  ReadAll(base);

  base.SetMailType(msgbase::kMailEcho);
  base.StartNewMessage();
  base.SetFrom("Sysop");
  base.SetTo("Fuzzed Caller");
  base.SetSubj("Re: anything");
  base.WriteLine("\x01MSGID: 2:250/10 0C0D1E2F\r\n");
  base.WriteLine("a reply");
  const uint16_t written = base.WriteMsg();
  const int32_t number = base.GetMsgNum();
  base.SetLastRead(3, number);
  if (sound) {
    if (!fixtures::CheckJamBase(fuzz::Folder(), "general").empty()) Finding();
    if (written == 0) {
      if (base.SeekToAny(number, {"Fuzzed Caller"}, msgbase::NameMatch::kExact) != number ||
          base.GetLastRead(3) != number) {
        Finding();
      }
    }
  }
  ReadAll(base);
  base.CloseBase();
  return 0;
}
