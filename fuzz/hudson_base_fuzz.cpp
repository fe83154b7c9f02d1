// A whole Hudson base: the fuzz input holds MSGINFO.BBS, MSGIDX.BBS,
// MSGTOIDX.BBS, MSGHDR.BBS, MSGTXT.BBS, ECHOMAIL.BBS and NETMAIL.BBS
// (fuzz::SplitParts, in that order; an empty part is a missing file). The
// files are read from the folder and checked, with and without a partial last
// record allowed, and each message's text block chain is followed within
// MSGTXT.BBS as a reader would; then the base object reads every message of
// two boards, header and text, as the copy into MSGTMP does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fixtures/hudson_check.h"
#include "fuzz/fuzz_support.h"
#include "hudson/hudson_files.h"
#include "hudson/hudson_message_base.h"
#include "platform/linux_file_system.h"

namespace {

const char* const kNames[] = {"MSGINFO.BBS", "MSGIDX.BBS",   "MSGTOIDX.BBS", "MSGHDR.BBS",
                              "MSGTXT.BBS",  "ECHOMAIL.BBS", "NETMAIL.BBS"};

void FollowChains(const fixtures::HudsonBaseContents& base) {
  if (!base.hdr || !base.txt) return;
  const std::string& hdr = *base.hdr;
  const std::string& txt = *base.txt;
  const size_t blocks = txt.size() / hudson::MsgTextBlock::kEncodedLength;
  for (size_t at = 0; at + hudson::MsgHeader::kEncodedLength <= hdr.size();
       at += hudson::MsgHeader::kEncodedLength) {
    const hudson::MsgHeader h =
        hudson::MsgHeader::DecodeFrom(reinterpret_cast<const uint8_t*>(hdr.data() + at));
    if (h.StartBlock >= blocks) continue;
    const size_t count = std::min<size_t>(h.BlockCount, blocks - h.StartBlock);
    const std::string text =
        hudson::JoinBlocks(reinterpret_cast<const uint8_t*>(txt.data()) +
                               size_t{h.StartBlock} * hudson::MsgTextBlock::kEncodedLength,
                           count);
    if (text.size() > count * hudson::kBlockTextLength) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 7);
  fuzz::ClearFolder();
  for (size_t i = 0; i < 7; ++i) {
    if (!parts[i].empty()) fuzz::WriteFile(kNames[i], parts[i]);
  }
  const fixtures::HudsonBaseContents base = fixtures::ReadHudsonBase(fuzz::Folder());
  (void)fixtures::CheckHudsonBase(base);
  fixtures::HudsonCheckOptions partial;
  partial.allow_partial_last_record = true;
  (void)fixtures::CheckHudsonBase(base, partial);
  FollowChains(base);

  platform::FakeClock clock;
  platform::LinuxFileSystem disk(fuzz::Folder(), clock);
  fuzz::ConfinedFileSystem fs(disk, fuzz::Folder());
  for (const char* board : {"001", "002"}) {
    hudson::HudsonMessageBase object(fs);
    object.SetMsgPath(std::string(board) + fuzz::Folder());
    if (object.OpenBase() != 0) continue;
    object.GetLastRead(3);
    object.SeekFirst(1);
    for (int messages = 0; object.SeekFound() && messages < 512; ++messages) {
      object.ReadHeader();
      object.StartText();
      for (int lines = 0; !object.EndOfText() && lines < 4096; ++lines) object.GetString(72);
      object.SeekNext();
    }
    object.CloseBase();
  }
  return 0;
}
