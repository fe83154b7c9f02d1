// The caller's key stream through the line editor: the fuzz input is what
// the caller types (telnet commands, escape sequences, control keys, the
// editor's commands and their answers), then he hangs up. A quote file
// (MSGTMP.1) is there for the Quote command. Every run ends: by saving,
// aborting or the hang-up.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "reply/line_editor.h"
#include "reply/reply_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  fuzz::WriteFile("msgtmp.1",
                  " JW> The first line of the message\r\n JW> and its second\r\n\r\n"
                  " JW> after a blank line\r\n");
  fuzz::FuzzDoor door({1993, 12, 21, 14, 5, 0, 0});
  door.line.Keys(std::string_view(reinterpret_cast<const char*>(data), size)).Hangup();
  reply::ReplyText text;
  text.Clear();
  door.Run([&] {
    door.StartCaller();
    session::Veltor& v = door.v;
    v.caller.user.FullName = "Mary Caller";
    v.kept.sender = "John Writer";
    v.kept.addressee = "Mary Caller";
    v.kept.subject = "Hello";
    v.kept.quote_header = " *** Quoting John Writer to Mary Caller on 03 Nov 93 ***";
    v.kept.reply_to_name = "John Writer";
    v.current.area.Kind = 1;
    v.current.area.BaseType = 1;
    v.current.area.Path = fuzz::Folder();
    reply::edit_reply(fixtures::ReplyPiecesOf(v), text);
  });
  // What the editor keeps is always a reply it can hold.
  if (text.next_line < 1 || text.next_line > reply::ReplyText::kCapacity + 1) __builtin_trap();
  for (int n = 1; n <= reply::ReplyText::kCapacity; ++n) {
    if (text.line(n).size() > reply::ReplyText::kLineWidth) __builtin_trap();
  }
  return 0;
}
