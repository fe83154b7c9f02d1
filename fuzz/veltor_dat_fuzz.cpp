// VELTOR.DAT: the fuzz input is the file. The Hudson readers' area lookup,
// then the quick scan's and name scan's walks over its Fido and JAM areas, as
// the main menu runs them (a Fido area "a" beside it holds two messages to
// the caller, a JAM base "j/general" one; the caller declines to read and
// hangs up in the end).
#include <cstddef>
#include <cstdint>

#include "fixtures/fido_files.h"
#include "fixtures/jam_files.h"
#include "fixtures/scans.h"
#include "fuzz/fuzz_support.h"
#include "readers/hudson_reader.h"
#include "readers/scan_table.h"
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
  fixtures::JamMsg j;
  j.to = "John Doe";
  fixtures::WriteJamBase(fuzz::PathOf("j"), "general", {j});

  fuzz::FuzzDoor door;
  door.line.Keys("nnnnnn").Hangup();
  door.Run([&] {
    door.StartCaller();
    door.v.caller.user.Handle = "Johnny";
    door.v.caller.user.FullName = "John Doe";
    door.v.caller.user.UserNumber = 5;
    readers::lookup_area(door.v.kit, door.v.setup, door.v.current, 1, fuzz::PathOf("a"));
    readers::lookup_area(door.v.kit, door.v.setup, door.v.current, 200, "C:\\NOWHERE");
    readers::run_scans(door.v, readers::ScanKind::kQuick);
    door.v.scan.search_text = "John Doe";
    readers::run_scans(door.v, readers::ScanKind::kName);
  });
  return 0;
}
