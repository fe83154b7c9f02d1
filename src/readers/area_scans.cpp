// The walk over the areas of VELTOR.DAT of one kind. For each area: its base
// object made, opened and looked at once (the numbers of its header, and
// whether it is there), the caller's last-read pointer for the quick scan,
// then the messages from the first to examine on, found through the base's
// search by addressee (or its headers' subjects), the reader for each match
// the caller may read, and the last-read update at the end.
#include "readers/area_scans.h"

#include <memory>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/record_file.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "msgbase/file_routines.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "readers/area_reader.h"
#include "session/host_files.h"

namespace readers {

namespace {

using doorio::print_line;
using doorio::print_text;

std::string title_of(const session::ScanState& state, ScanKind scan, std::string_view kind) {
  const std::string style = std::string(kind) + " Style Message bases";
  switch (scan) {
    case ScanKind::kQuick:
      return "Quick New Message Scanning " + style + ".";
    case ScanKind::kDetailed:
      return "Detailed New Message Scanning " + style + ".";
    case ScanKind::kName:
      return "Scanning " + style + " for messages to " + state.search_text;
    case ScanKind::kSubject:
      return "Scanning " + style + " for " + state.search_text + " in Subjects";
  }
  return {};
}

void area_header(session::Veltor& v, ScanKind scan, const msgbase::AreaNumbers& numbers,
                 int32_t last_read) {
  doorio::DoorKit& kit = v.kit;
  print_text(kit, doorio::kLabelColour, "Area: ");
  doorio::print_coded(kit, v.caller.colours, v.current.area.Name);
  kit.door_newline();
  print_text(kit, doorio::kLabelColour, "Low: ");
  print_text(kit, doorio::kLightCyan, std::to_string(numbers.low));
  kit.door_goto(kit.screen().row(), 20);
  print_text(kit, doorio::kLabelColour, "High: ");
  print_text(kit, doorio::kLightCyan, std::to_string(numbers.high));
  kit.door_goto(kit.screen().row(), 40);
  print_text(kit, doorio::kLabelColour, "Active Msgs: ");
  print_text(kit, doorio::kLightCyan, std::to_string(numbers.count));
  if (scan == ScanKind::kQuick) {
    kit.door_goto(kit.screen().row(), 60);
    print_text(kit, doorio::kLabelColour, "Lastread: ");
    print_line(kit, doorio::kLightCyan, std::to_string(last_read));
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

// An area whose storage cannot be looked at never shows its mail: the sysop
// hears of it in the log, once a call.
void log_unlisted_area(session::Veltor& v, const bases::BaseKind& kind, const std::string& path,
                       uint16_t code) {
  doorio::DoorKit& kit = v.kit;
  const std::string area = std::string(kind.name) + " area " + plain_name(v.current.area.Name) +
                           ": " + std::string(kind.location_word) + " " + path;
  std::string text;
  if (code != platform::kDosPathNotFound) {
    text = area + " could not be read: " + platform::DosErrorText(code);
  } else {
    const std::string drive =
        platform::UnmappedDriveText(path, [&](char d) { return kit.fs().DriveMapped(d); });
    text = area + " not found: " +
           (drive.empty() ? "correct its path in MBOARDS.DAT, then run ZARK" : drive);
  }
  const std::string key = msgbase::BaseId{kind.letter, path}.Text() + "\n" + v.current.area.Name;
  session::log_fault_once(kit, v.setup, key, text);
}

// The next match from `from` on: a message to one of the names (the base's
// search), or with the search text for its subject; 0 when there is none.
int32_t next_match(msgbase::MessageBase& base, ScanKind scan, const std::vector<std::string>& names,
                   const std::string& subject, int32_t from) {
  if (scan != ScanKind::kSubject) return base.SeekToAny(from, names, msgbase::NameMatch::kExact);
  if (subject.empty()) return 0;  // an empty text is no subject to look for
  for (base.SeekFirst(from); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    if (base.HeaderLoaded() && base.GetSubj() == subject) return base.GetMsgNum();
  }
  return 0;
}

enum class AreaEnd { kDone, kQuit };

// One area, its base open: the header, the walk, the last-read update.
AreaEnd scan_area(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind,
                  msgbase::MessageBase& base, const std::vector<std::string>& names) {
  doorio::DoorKit& kit = v.kit;
  const data::AreaRecord& area = v.current.area;
  const int32_t user = v.caller.user.UserNumber;
  if (kit.screen().row() > 20) {
    doorio::press_any_key(kit);
    kit.door_clear_screen();
  }
  // One look at the area: the header's numbers, and whether it is there.
  const msgbase::AreaNumbers numbers = base.ScanNumbers();
  const bool listed = numbers.code == 0;
  if (!listed) log_unlisted_area(v, kind, area.Path, numbers.code);
  base.SetUserName(v.caller.user.FullName);
  int32_t last_read = 0;
  int32_t first = 1;
  if (scan == ScanKind::kQuick) {
    if (listed) last_read = base.GetLastRead(user);
    first = last_read;
  }
  area_header(v, scan, numbers, last_read);
  const uint16_t zone = area_zone(area.Address);
  if (zone != 0) base.SetDefaultZone(zone);

  const ReaderPieces reader{kit, v.setup, v.caller, v.current, v.kept, v.scan};
  kit.state.awaiting_input = false;
  for (int32_t n = next_match(base, scan, names, v.scan.search_text, first); n != 0;) {
    kit.state.awaiting_input = true;
    kit.local_write("Msg #" + std::to_string(n));
    const AfterMatch after = after_match(reader, [&] { read_area_message(reader, base, kind, n); });
    if (after == AfterMatch::kQuit) return AreaEnd::kQuit;
    if (after == AfterMatch::kRead) {
      if (kit.screen().row() > 20) kit.door_clear_screen();
      print_text(kit, doorio::kLabelColour, "Scanning ");
      doorio::print_coded(kit, v.caller.colours, area.Name);
    }
    kit.state.awaiting_input = false;
    if (v.scan.skip_area_flag || n == INT32_MAX) break;
    n = next_match(base, scan, names, v.scan.search_text, n + 1);
  }
  if (looks_for_caller(scan) && listed) {
    // The highest number the walk went through: a message that arrived
    // meanwhile was either met by the walk or stays unread.
    const int32_t stored = scan == ScanKind::kQuick ? last_read : base.GetLastRead(user);
    update_last_read(base, user, base.GetHighMsgNum(), stored);
  }
  return AreaEnd::kDone;
}

// The kind of an area's BaseType among those walked; nullptr when none.
const bases::BaseKind* walked_kind(KindList kinds, uint8_t base_type) {
  for (const bases::BaseKind* kind : kinds) {
    if (kind->base_type == base_type) return kind;
  }
  return nullptr;
}

}  // namespace

void area_scan(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind) {
  const bases::BaseKind* const one[] = {&kind};
  area_scan(v, scan, one);
}

void area_scan(session::Veltor& v, ScanKind scan, KindList kinds) {
  if (kinds.empty()) return;
  doorio::DoorKit& kit = v.kit;
  kit.door_clear_screen();
  print_line(kit, doorio::kLabelColour, title_of(v.scan, scan, kinds.front()->name));

  data::RecordReader areas(data::AreaRecord::kEncodedLength);
  if (areas.Open(kit.fs(), doorio::door_add_backslash(v.setup.config.area_dir) + "veltor.dat",
                 platform::Access::kReadOnly) != 0) {
    kit.door_log("VELTOR.DAT not found, please run ZARK.");
    return;
  }
  const std::vector<std::string> names = looks_for_caller(scan)
                                             ? callers_names(v.caller)
                                             : std::vector<std::string>{v.scan.search_text};
  while (const uint8_t* record = areas.Next()) {
    v.current.area = data::AreaRecord::DecodeFrom(record);
    v.current.area_listed = true;
    v.scan.skip_area_flag = false;
    const bases::BaseKind* kind = walked_kind(kinds, v.current.area.BaseType);
    if (kind == nullptr) continue;

    kit.door_newline();
    const std::string& path = v.current.area.Path;
    std::unique_ptr<msgbase::MessageBase> base = kind->create(session::base_context(kit, v.setup));
    base->SetMsgPath(kind->location_of(path, v.current.area.Board));
    if (const uint16_t code = base->OpenBase(); code != 0) {
      // The caller hears only that the area cannot be opened; the sysop reads
      // why in the log, with what to do about it.
      print_line(kit, doorio::kWarningColour, "Error opening message base in " + path);
      // A base whose files are not there (DOS "file not found", or the
      // library's own code for a missing file) is logged as a missing one.
      const bool gone = code == platform::kDosFileNotFound || code == msgbase::kMissingFile;
      log_unlisted_area(v, *kind, path, gone ? uint16_t{platform::kDosPathNotFound} : code);
      continue;
    }
    const AreaEnd end = scan_area(v, scan, *kind, *base, names);
    base->CloseBase();
    kit.state.awaiting_input = true;
    if (end == AreaEnd::kQuit) {
      areas.Close();
      kit.door_clear_screen();
      return;
    }
  }
  areas.Close();
  kit.state.awaiting_input = true;
}

}  // namespace readers
