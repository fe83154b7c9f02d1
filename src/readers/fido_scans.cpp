// The four Fido scans: one walk over the Fido areas of VELTOR.DAT, each
// message's addressee (or subject) compared exactly, a match the caller may
// read handed to the reader, and the quick and detailed scans' last-read
// update at the end of every area left other than through Quit.
#include "readers/fido_scans.h"

#include <string>
#include <vector>

#include "bases/kinds.h"
#include "data/area_record.h"
#include "data/record_file.h"
#include "doorio/prompts.h"
#include "fido/fido_message_base.h"
#include "fido/msg_file.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "readers/fido_reader.h"
#include "session/host_files.h"

namespace readers {

using fido::FidoMessageBase;
using fido::MsgNumbers;

namespace {

using doorio::print_line;
using doorio::print_text;

// Quick and detailed scans look for mail to the caller and store the last-read number; name and
// subject scans compare with v.search_text and leave it alone. Only kQuick starts from the stored
// number.
enum class ScanKind { kQuick, kDetailed, kName, kSubject };

std::string title_of(const session::Veltor& v, ScanKind kind) {
  switch (kind) {
    case ScanKind::kQuick:
      return "Quick New Message Scanning Fido Style Message bases.";
    case ScanKind::kDetailed:
      return "Detailed New Message Scanning Fido Style Message bases.";
    case ScanKind::kName:
      return "Scanning Fido Style Message bases for messages to " + v.scan.search_text;
    case ScanKind::kSubject:
      return "Scanning Fido Style Message bases for " + v.scan.search_text + " in Subjects";
  }
  return {};
}

// An empty name is no name: it matches nothing, not even an empty addressee.
bool same_name(const std::string& text, const std::string& name) {
  return !name.empty() && text == name;
}

bool matches(const session::Veltor& v, ScanKind kind, FidoMessageBase& base) {
  switch (kind) {
    case ScanKind::kQuick:
    case ScanKind::kDetailed: {
      std::string to = base.GetTo();
      return same_name(to, v.caller.user.Handle) || same_name(to, v.caller.user.FullName) ||
             same_name(to, v.caller.other_name);
    }
    case ScanKind::kName:
      return same_name(base.GetTo(), v.scan.search_text);
    case ScanKind::kSubject:
      return same_name(base.GetSubj(), v.scan.search_text);
  }
  return false;
}

void area_header(session::Veltor& v, ScanKind kind, const MsgNumbers& numbers, int32_t last_read) {
  doorio::DoorKit& kit = v.kit;
  print_text(kit, 3, "Area: ");
  doorio::print_coded(kit, v.caller.colours, v.current.area.Name);
  kit.door_newline();
  print_text(kit, 3, "Low: ");
  print_text(kit, 11, std::to_string(numbers.low));
  kit.door_goto(kit.screen().row(), 20);
  print_text(kit, 3, "High: ");
  print_text(kit, 11, std::to_string(numbers.high));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, 3, "Active Msgs: ");
  print_text(kit, 11, std::to_string(numbers.count));
  if (kind == ScanKind::kQuick) {
    kit.door_goto(kit.screen().row(), 60);
    print_text(kit, 3, "Lastread: ");
    print_line(kit, 11, std::to_string(last_read));
  }
}

// The area's name as the log shows it: without its colour codes.
std::string plain_name(std::string_view name) {
  std::string plain;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == 3) {
      ++i;  // the code after it
      continue;
    }
    plain += name[i];
  }
  return plain;
}

// An area whose directory cannot be listed never shows its mail: the sysop
// hears of it in the log, once a call.
void log_unlisted_area(session::Veltor& v, const std::string& path, uint16_t code) {
  doorio::DoorKit& kit = v.kit;
  const std::string area = "Fido area " + plain_name(v.current.area.Name) + ": directory " + path;
  std::string text;
  if (code != platform::kDosPathNotFound) {
    text = area + " could not be read: " + platform::DosErrorText(code);
  } else {
    const std::string drive =
        platform::UnmappedDriveText(path, [&](char d) { return kit.fs().DriveMapped(d); });
    text = area + " not found: " +
           (drive.empty() ? "correct its path in MBOARDS.DAT, then run ZARK" : drive);
  }
  session::log_fault_once(kit, v.setup, "fido " + path + "\n" + v.current.area.Name, text);
}

void fido_scan(session::Veltor& v, ScanKind kind) {
  doorio::DoorKit& kit = v.kit;
  kit.door_clear_screen();
  print_line(kit, 3, title_of(v, kind));

  data::RecordReader areas(data::AreaRecord::kEncodedLength);
  if (areas.Open(kit.fs(), doorio::door_add_backslash(v.setup.config.area_dir) + "veltor.dat",
                 platform::Access::kReadOnly) != 0) {
    kit.door_log("VELTOR.DAT not found, please run ZARK.");
    return;
  }
  const bool updates_last_read = kind == ScanKind::kQuick || kind == ScanKind::kDetailed;
  while (const uint8_t* record = areas.Next()) {
    v.current.area = data::AreaRecord::DecodeFrom(record);
    v.current.area_listed = true;
    v.scan.skip_area_flag = false;
    const std::string path = v.current.area.Path;
    if (v.current.area.BaseType != bases::KindOfLetter('F')->base_type) continue;

    kit.door_newline();
    FidoMessageBase base(kit.fs());
    base.SetMsgPath(path);
    if (base.OpenBase() != 0) {
      print_line(kit, 12, "Error opening message base in " + path);
      continue;
    }
    if (kit.screen().row() > 20) {
      doorio::press_any_key(kit);
      kit.door_clear_screen();
    }
    // One look at the directory: the listing gives the header's numbers and
    // the walk's message list, and tells whether the directory is there.
    const MsgNumbers numbers = base.ListForScan();
    const bool listed = base.ListingCode() == 0;
    if (!listed) log_unlisted_area(v, path, base.ListingCode());
    int32_t last_read = 0;
    int32_t first = 1;
    if (kind == ScanKind::kQuick) {
      if (listed) last_read = base.GetLastRead(v.caller.user.UserNumber);
      first = last_read;
    }
    area_header(v, kind, numbers, last_read);

    kit.state.awaiting_input = false;
    base.SeekFirst(first);
    while (base.SeekFound()) {
      base.ReadHeader();
      // A file shorter than a header is no message (another node may be
      // saving it this moment).
      if (base.HeaderWhole() && matches(v, kind, base)) {
        kit.state.awaiting_input = true;
        kit.local_write("Msg #" + std::to_string(base.GetMsgNum()));
        if (session::may_access(v.kit.state.security_level, v.caller.user, v.current.area.ReadLevel,
                                v.current.area.ReadFlag)) {
          fido_read_message(v, base.GetMsgNum(), path);
          if (v.scan.quit_flag) {
            areas.Close();
            base.CloseBase();
            kit.state.awaiting_input = true;
            kit.door_clear_screen();
            return;
          }
          if (kit.screen().row() > 20) kit.door_clear_screen();
          print_text(kit, 3, "Scanning ");
          doorio::print_coded(kit, v.caller.colours, v.current.area.Name);
        }
      }
      kit.state.awaiting_input = false;
      if (v.scan.skip_area_flag) break;
      base.SeekNext();
    }
    if (updates_last_read && listed) {
      // The highest number the walk went through: a message that arrived
      // meanwhile was either met by the walk or stays unread. The entry keeps
      // 16 bits; one that holds them already is left as it is.
      const int32_t high = base.GetHighMsgNum();
      const int32_t stored =
          kind == ScanKind::kQuick ? last_read : base.GetLastRead(v.caller.user.UserNumber);
      if (stored != (high & 0xFFFF)) base.SetLastRead(v.caller.user.UserNumber, high);
    }
    base.CloseBase();
    kit.state.awaiting_input = true;
  }
  areas.Close();
  kit.state.awaiting_input = true;
}

}  // namespace

void fido_quick_scan(session::Veltor& v) { fido_scan(v, ScanKind::kQuick); }
void fido_detailed_scan(session::Veltor& v) { fido_scan(v, ScanKind::kDetailed); }
void fido_name_scan(session::Veltor& v) { fido_scan(v, ScanKind::kName); }
void fido_subject_scan(session::Veltor& v) { fido_scan(v, ScanKind::kSubject); }

}  // namespace readers
