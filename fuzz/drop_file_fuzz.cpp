// The drop files: the fuzz input's first byte chooses the name and the way the
// door is given it (0: dorinfo1.def in the start directory; 1: DOOR32.SYS and
// 2: DOOR.SYS in a folder named on the command line; 3: drop.txt by its
// path), the rest is the file, read by the kit as start-up reads it (its
// kind told by its content, whatever the name); the caller it gives is
// greeted (status line, title, names, time left, the log's line).
#include <cstddef>
#include <cstdint>

#include "doorio/bbs_title.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder();
  static const char* const kNames[] = {"dorinfo1.def", "DOOR32.SYS", "DOOR.SYS", "drop.txt"};
  const int way = size > 0 ? data[0] % 4 : 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                              size > 0 ? size - 1 : 0);
  fuzz::WriteFile(kNames[way], file);
  fuzz::FuzzDoor door;
  door.line.Hangup();
  door.Run([&] {
    doorio::DoorKit& kit = door.kit;
    kit.door_init();
    kit.state.node = "1";
    kit.state.log_node = "1";
    if (way == 0) {
      kit.door_read_drop_file("1", fuzz::Folder());
    } else if (way == 3) {
      kit.door_read_drop_file_at("1", fuzz::Folder() + "/" + kNames[way]);
    } else {
      kit.door_read_drop_file_at("1", fuzz::Folder());
    }
    kit.door_open_port();
    kit.door_log(kit.drop_file_report());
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
