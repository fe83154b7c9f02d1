// The four Hudson scans: every base listed in VELTOR.CFG walked for messages
// to the caller (quick from his last-read pointer through MSGTOIDX.BBS,
// detailed through MSGHDR.BBS), to a typed name or with a typed subject text;
// a match the caller may read handed to the Hudson reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_kit.h"
#include "session/veltor.h"

namespace readers {

// The scan commands of the main menu: heading, VELTOR.CFG read again, the
// worker once per listed base.
void hudson_quick_scan(session::Veltor& v);
void hudson_detailed_scan(session::Veltor& v);
void hudson_name_scan(session::Veltor& v);
void hudson_subject_scan(session::Veltor& v);

// One base each; base_dir is the VELTOR.CFG line as typed.
void quick_scan_base(session::Veltor& v, const std::string& base_dir);
void detailed_scan_base(session::Veltor& v, const std::string& base_dir);
void name_scan_base(session::Veltor& v, const std::string& base_dir, const std::string& search);
void subject_scan_base(session::Veltor& v, const std::string& base_dir, const std::string& search);

// Waits for one of the allowed keys (upper-cased, awaiting_input left alone)
// and echoes it with a line end in yellow.
char ask_choice_echo(doorio::DoorKit& kit, std::string_view allowed);

// The name test: `name`, proper-cased, is a part of `text` proper-cased the
// same way. An empty name never occurs.
bool name_occurs(std::string_view name, std::string_view text);

// Where the quick scan starts in a MSGTOIDX.BBS of `records` records for a
// stored last-read pointer: the pointer as a signed 16-bit number, or 0 when
// that is negative or beyond the records.
int32_t quick_scan_start(int32_t last_read, int64_t records);

// The progress mark goes out after record i for the first ten records of each
// thousand from 1000 on.
inline bool progress_mark_after(int64_t i) { return i >= 1000 && i % 1000 < 10; }

}  // namespace readers
