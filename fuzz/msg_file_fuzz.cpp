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
#include "fixtures/scans.h"
#include "fuzz/fuzz_support.h"
#include "readers/area_reader.h"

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
    door.v.caller.user.Handle = "Johnny";
    door.v.caller.user.FullName = "John Doe";
    door.v.caller.user.UserNumber = 5;
    door.v.current.area.Name = "Area a";
    door.v.current.area.BaseType = 1;
    door.v.current.area.Kind = 1;
    door.v.current.area.Path = fuzz::Folder();
    door.v.current.area.Group = 7;
    // The reader on the message as the scan's search leaves it, and on its
    // own.
    const bases::BaseKind& kind = *bases::KindOfLetter('F');
    std::unique_ptr<msgbase::MessageBase> base = kind.create({door.fs});
    base->SetMsgPath(fuzz::Folder());
    base->OpenBase();
    if (base->SeekToAny(1, {"John Doe"}, msgbase::NameMatch::kExact) == 2) {
      readers::read_area_message(fixtures::ReaderPiecesOf(door.v), *base, kind, 2);
    }
    std::unique_ptr<msgbase::MessageBase> own = kind.create({door.fs});
    own->SetMsgPath(fuzz::Folder());
    own->OpenBase();
    readers::read_area_message(fixtures::ReaderPiecesOf(door.v), *own, kind, 2);
  });
  return 0;
}
