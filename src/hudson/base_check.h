// Checks of the rules that bind the five files of a Hudson base together, over
// the files' contents. A test aid and a diagnosis for a base that another
// program wrote: each broken rule comes back as one line of text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hudson {

// The contents of the base files; nullopt for a file that does not exist.
// The export lists take part when present.
struct BaseBytes {
  std::optional<std::string> info, idx, toidx, hdr, txt;
  std::optional<std::string> echomail, netmail;
};

struct CheckOptions {
  // Another node may be half way through appending a message: a trailing
  // partial record of MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS or MSGTXT.BBS is
  // then no fault (record counts are taken in whole records either way).
  bool allow_partial_last_record = false;
};

// The broken rules of the base, in a fixed order; empty for a sound base or a
// directory with none of the five files. The rules:
// - all five files or none; MSGINFO.BBS exactly 406 bytes;
// - MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS hold the same number of whole
//   records, and no partial ones (unless allowed);
// - record i of the three describes one message: same board (1..200); when
//   not deleted, same number and the header's addressee (or "* Received *"
//   with the received bit); a deleted message is deleted in all three
//   (number 0xFFFF, "* Deleted *", bit 0);
// - numbers of the messages not deleted grow with the record number and none
//   is 0 or above HighestNumber;
// - ActiveCount and every BoardActive count the messages not deleted;
//   numbers and counts are taken from MSGIDX.BBS, as the scans read them;
// - each header's text blocks lie within MSGTXT.BBS;
// - every export list entry names a header record.
// LowestNumber is not checked: other programs create bases with 0 there, and
// deleting the lowest message leaves it behind.
std::vector<std::string> CheckBase(const BaseBytes& base, const CheckOptions& options = {});

// The files of a base in a Linux directory, names matched without regard to case.
BaseBytes ReadBaseBytes(const std::string& linux_dir);

}  // namespace hudson
