// The drop files: the fuzz input's first byte chooses the layout (even:
// DORINFO, as dorinfo1.def; odd: DOOR32.SYS), the rest is the file, read by
// the kit as start-up reads it; the caller it gives is greeted (status line,
// title, names, time left).
#include <cstddef>
#include <cstdint>

#include "doorio/bbs_title.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  const bool door32 = size > 0 && (data[0] & 1) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                              size > 0 ? size - 1 : 0);
  fuzz::WriteFile(door32 ? "DOOR32.SYS" : "dorinfo1.def", file);
  fuzz::FuzzDoor door;
  door.line.Hangup();
  door.Run([&] {
    doorio::DoorKit& kit = door.kit;
    kit.door_init();
    kit.state.node = "1";
    kit.state.log_node = "1";
    if (door32) {
      kit.door_read_drop_file_at("1", fuzz::Folder());
    } else {
      kit.door_read_drop_file("1", fuzz::Folder());
    }
    kit.door_open_port();
    kit.state.status_line_on = true;
    kit.door_show_status_line();
    kit.door_write_line(0, 7, 0, doorio::bbs_title(kit.state));
    kit.door_write_line(0, 14, 0, kit.state.caller_name + " of " + kit.state.caller_location);
    kit.door_write_line(0, 3, 0, kit.state.sysop_name);
    kit.UpdateTimeLeft();
    kit.door_write_line(0, 3, 0, doorio::door_int_to_text(kit.state.time_left));
  });
  return 0;
}
