// A *.MSG file: the fuzz input is 2.msg of an area (the folder). The message
// base walks to it and reads its header (names, the date forms, the kludge
// lines' addresses) and its text line by line at two widths; then the Fido
// reader shows it to a caller who answers "y" (read it) and "c" (continue)
// and hangs up. The header codec round-trips the header.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fido/fido_message_base.h"
#include "fido/msg_file.h"
#include "fuzz/fuzz_support.h"
#include "readers/fido_reader.h"

namespace {

void ReadThroughTheBase(platform::FileSystem& fs, std::string_view bytes) {
  fido::FidoMessageBase base(fs);
  base.SetMsgPath(fuzz::Folder());
  if (base.OpenBase() != 0) return;
  base.SeekFirst(1);
  while (base.SeekFound()) {
    base.ReadHeader();
    std::string seen =
        base.GetFrom() + base.GetTo() + base.GetSubj() + base.GetDate() + base.GetTime();
    (void)seen;
    (void)base.GetOrig();
    (void)base.GetDest();
    (void)base.IsPriv();
    (void)base.GetReplyTo();
    for (int width : {72, 30}) {
      base.StartText();
      // Every call takes at least one byte of a text of at most 33000.
      for (int lines = 0; !base.EndOfText(); ++lines) {
        if (lines > 40000) __builtin_trap();
        std::string line = base.GetString(width);
        if (line.size() > static_cast<size_t>(width) + 1) __builtin_trap();
      }
    }
    base.SeekNext();
  }
  base.CloseBase();

  if (bytes.size() >= fido::kMsgHeaderSize) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(bytes.data());
    const fido::MsgHeaderTexts texts = fido::DecodeHeaderTexts(record);
    std::string date, time;
    if (fido::ReadDateTime(texts.date_time, &date, &time)) (void)fido::PackedStamp(date, time);
    // The header codec: what it encodes decodes to the same header, and
    // encodes to the same bytes again.
    const fido::MsgHeader header = fido::MsgHeader::DecodeFrom(record);
    uint8_t once[fido::MsgHeader::kEncodedLength], twice[fido::MsgHeader::kEncodedLength];
    header.EncodeTo(once);
    fido::MsgHeader::DecodeFrom(once).EncodeTo(twice);
    if (std::memcmp(once, twice, sizeof once) != 0 || header.ToName != texts.to) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::ClearFolder();
  fuzz::WriteFile("2.msg", bytes);
  fuzz::FuzzDoor door;
  ReadThroughTheBase(door.fs, bytes);

  door.line.Keys("yc").Hangup();
  door.Run([&] {
    door.StartCaller();
    door.v.user.Handle = "Johnny";
    door.v.user.FullName = "John Doe";
    door.v.user.UserNumber = 5;
    door.v.area.Name = "Area a";
    door.v.area.BaseType = 1;
    door.v.area.Kind = 1;
    door.v.area.Path = fuzz::Folder();
    door.v.area.Group = 7;
    readers::fido_read_message(door.v, 2, fuzz::Folder());
  });
  return 0;
}
