// VELTOR.DAT: the fuzz input is the file. The Hudson readers' area lookup,
// then the Fido quick scan's and name scan's walks over it (a Fido area "a"
// beside it holds two messages to the caller; the caller declines to read and
// hangs up in the end).
#include <cstddef>
#include <cstdint>

#include "fixtures/fido_files.h"
#include "fixtures/scans.h"
#include "fuzz/fuzz_support.h"
#include "readers/hudson_reader.h"
#include "session/host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  fuzz::WriteFile("veltor.dat", std::string_view(reinterpret_cast<const char*>(data), size));
  fixtures::MsgHeader m;
  m.from = "Some Writer";
  m.to = "John Doe";
  m.subject = "Subj";
  fuzz::WriteFile("a/2.msg", fuzz::ToText(fixtures::MsgFileBytes(m, "Hello\r")));
  fuzz::WriteFile("a/3.msg", fuzz::ToText(fixtures::MsgFileBytes(m, "Again\r")));

  fuzz::FuzzDoor door;
  door.line.Keys("nnnn").Hangup();
  door.Run([&] {
    door.StartCaller();
    door.v.caller.user.Handle = "Johnny";
    door.v.caller.user.FullName = "John Doe";
    door.v.caller.user.UserNumber = 5;
    readers::lookup_area(door.v.kit, door.v.setup, door.v.current, 1, fuzz::PathOf("a"));
    readers::lookup_area(door.v.kit, door.v.setup, door.v.current, 200, "C:\\NOWHERE");
    fixtures::fido_quick_scan(door.v);
    door.v.scan.search_text = "John Doe";
    fixtures::fido_name_scan(door.v);
  });
  return 0;
}
