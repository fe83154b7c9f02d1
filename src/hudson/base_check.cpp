/*
 * Compares the contents of a Hudson base's files and turns each disagreement into a line of text.
 * ReadBaseBytes loads the files from a directory into a BaseBytes; CheckBase works on those bytes
 * alone, so a base built in memory is checked the same way as one on disk. CheckBase returns early
 * unless all five main files are there, then goes on through sizes, record triples, numbers, text
 * ranges, counters and export lists, with one problems vector handed from check to check. Loops
 * run over whole records, so a damaged length does not lead a decoder past the end of its file.
 */
#include "hudson/base_check.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "hudson/hudson_files.h"

namespace hudson {

namespace {

// The pointer leads into s itself, so it holds only as long as s lives and is not changed.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Appends a partial-record report for a record file when one is not allowed.
void CheckWholeRecords(std::string_view name, const std::string& file, size_t record_length,
                       const CheckOptions& options, std::vector<std::string>& problems) {
  // For a 848-byte file of 187-byte records this leaves 100 after 4 whole records. An empty file
  // leaves 0 and passes.
  size_t rest = file.size() % record_length;
  if (rest == 0 || options.allow_partial_last_record) return;
  std::ostringstream s;
  s << name << " ends in a partial record: " << rest << " bytes after "
    << file.size() / record_length << " whole records of " << record_length;
  problems.push_back(s.str());
}

// An absent list is no problem. header_count must be the number of whole records in the header
// file, since entries are checked against it.
void CheckExportList(std::string_view name, const std::optional<std::string>& list,
                     size_t header_count, const CheckOptions& options,
                     std::vector<std::string>& problems) {
  if (!list) return;
  CheckWholeRecords(name, *list, ExportEntry::kEncodedLength, options, problems);
  // The division drops a trailing half entry, so it is reported above at most and never decoded.
  size_t entries = list->size() / ExportEntry::kEncodedLength;
  for (size_t k = 0; k < entries; ++k) {
    ExportEntry e = ExportEntry::DecodeFrom(Bytes(*list) + k * ExportEntry::kEncodedLength);
    // Header records count from 0: with 4 headers, entry value 3 is the last good one and 4 is
    // reported.
    if (e.HeaderRecord >= header_count) {
      std::ostringstream s;
      s << name << " entry " << k << " names header record " << e.HeaderRecord << ", but "
        << kHeaderFileName << " holds " << header_count;
      problems.push_back(s.str());
    }
  }
}

// The same message in record i of the three record files.
void CheckRecordTriple(size_t i, const MsgIndex& idx, const MsgToIndex& to, const MsgHeader& hdr,
                       std::vector<std::string>& problems) {
  auto report = [&](const std::string& text) {
    problems.push_back("message record " + std::to_string(i) + ": " + text);
  };
  // Boards are compared before deletion is looked at, so a deleted record needs a matching, valid
  // board too. The range is tested only when both files agree, which keeps one wrong board to one
  // line.
  if (idx.Board != hdr.Board) {
    report("board " + std::to_string(idx.Board) + " in " + std::string(kIndexFileName) + ", " +
           std::to_string(hdr.Board) + " in " + std::string(kHeaderFileName));
  } else if (idx.Board < 1 || idx.Board > kBoardCount) {
    report("board " + std::to_string(idx.Board) + " outside 1..200");
  }

  // Each file marks deletion in its own way; the order here must match kMarks below, as both are
  // indexed by f.
  const bool deleted[3] = {idx.IsDeleted(), to.ToName == kDeletedToName, hdr.Has(kAttrDeleted)};
  if (deleted[0] || deleted[1] || deleted[2]) {
    if (!(deleted[0] && deleted[1] && deleted[2])) {
      static constexpr std::string_view kMarks[3] = {"number 0xFFFF in MSGIDX.BBS",
                                                     "\"* Deleted *\" in MSGTOIDX.BBS",
                                                     "the deleted bit in MSGHDR.BBS"};
      std::string has, lacks;
      // At least one mark is set and one is not, so neither list ends up empty. With the header
      // bit alone set, has gets that one mark and lacks the other two, joined by a comma.
      for (int f = 0; f < 3; ++f) {
        std::string& into = deleted[f] ? has : lacks;
        into += into.empty() ? "" : ", ";
        into += kMarks[f];
      }
      report("deleted by " + has + " but not by " + lacks);
    }
    // The index number and addressee of a deleted record are marks, not data, so comparing them
    // with the header would report a correctly deleted message.
    return;
  }
  if (idx.Number != hdr.Number) {
    report("number " + std::to_string(idx.Number) + " in " + std::string(kIndexFileName) + ", " +
           std::to_string(hdr.Number) + " in " + std::string(kHeaderFileName));
  }
  // The marker stands where the name would be, so the header's received bit is checked instead of
  // the name. The reverse is accepted: a received bit with the plain name still in the index
  // passes if the names match.
  if (to.ToName == kReceivedToName) {
    if (!hdr.Has(kAttrReceived)) report(Quoted(kReceivedToName) + " without the received bit");
  } else if (to.ToName != hdr.ToName) {
    report("addressee " + Quoted(to.ToName) + " in " + std::string(kToIndexFileName) + ", " +
           Quoted(hdr.ToName) + " in " + std::string(kHeaderFileName));
  }
}

}  // namespace

std::vector<std::string> CheckBase(const BaseBytes& base, const CheckOptions& options) {
  std::vector<std::string> problems;

  // Pointers spare copying the contents, and the order of this table is the order of names in the
  // report of missing files.
  const std::pair<std::string_view, const std::optional<std::string>*> files[] = {
      {kInfoFileName, &base.info},  {kIndexFileName, &base.idx}, {kToIndexFileName, &base.toidx},
      {kHeaderFileName, &base.hdr}, {kTextFileName, &base.txt},
  };
  std::string missing;
  int present = 0;
  for (const auto& [name, file] : files) {
    if (file->has_value()) {
      ++present;
    } else {
      missing += missing.empty() ? "" : ", ";
      missing += name;
    }
  }
  // Export lists are not counted, so a directory holding nothing but those also returns here with
  // no problems.
  if (present == 0) return problems;  // an empty place for a new base
  // The references below dereference all five optionals, so going on with a file missing is not
  // possible.
  if (present < 5) {
    problems.push_back("some base files are missing: " + missing);
    return problems;
  }

  const std::string& info = *base.info;
  const std::string& idx = *base.idx;
  const std::string& toidx = *base.toidx;
  const std::string& hdr = *base.hdr;
  const std::string& txt = *base.txt;

  // The length must be exact; allow_partial_last_record has no effect on this file.
  if (info.size() != MsgInfo::kEncodedLength) {
    problems.push_back(std::string(kInfoFileName) + " is " + std::to_string(info.size()) +
                       " bytes long, not 406");
  }
  CheckWholeRecords(kIndexFileName, idx, MsgIndex::kEncodedLength, options, problems);
  CheckWholeRecords(kToIndexFileName, toidx, MsgToIndex::kEncodedLength, options, problems);
  CheckWholeRecords(kHeaderFileName, hdr, MsgHeader::kEncodedLength, options, problems);
  CheckWholeRecords(kTextFileName, txt, MsgTextBlock::kEncodedLength, options, problems);

  // Whole records only: 13 bytes of 3-byte index records count as 4, with or without the partial
  // record allowed.
  const size_t idx_count = idx.size() / MsgIndex::kEncodedLength;
  const size_t to_count = toidx.size() / MsgToIndex::kEncodedLength;
  const size_t hdr_count = hdr.size() / MsgHeader::kEncodedLength;
  const size_t block_count = txt.size() / MsgTextBlock::kEncodedLength;
  if (idx_count != to_count || idx_count != hdr_count) {
    std::ostringstream s;
    s << "record counts differ: " << kIndexFileName << " " << idx_count << ", " << kToIndexFileName
      << " " << to_count << ", " << kHeaderFileName << " " << hdr_count;
    problems.push_back(s.str());
  }

  // A file that is too long has been reported but its leading record is still used. One that is
  // too short leaves counters empty, which skips the checks against it.
  std::optional<MsgInfo> counters;
  if (info.size() >= MsgInfo::kEncodedLength) counters = MsgInfo::DecodeFrom(Bytes(info));

  // The records that all three files hold describe the same messages.
  const size_t count = std::min({idx_count, to_count, hdr_count});
  // With counts of 4, 3 and 4, records 0 to 2 are compared; the surplus shows up in the count
  // report alone.
  for (size_t i = 0; i < count; ++i) {
    CheckRecordTriple(i, MsgIndex::DecodeFrom(Bytes(idx) + i * MsgIndex::kEncodedLength),
                      MsgToIndex::DecodeFrom(Bytes(toidx) + i * MsgToIndex::kEncodedLength),
                      MsgHeader::DecodeFrom(Bytes(hdr) + i * MsgHeader::kEncodedLength), problems);
  }

  // Numbers and counters follow MSGIDX.BBS, as the scans do.
  size_t active = 0;
  // Board b is counted in slot b - 1.
  std::array<size_t, kBoardCount> board_active{};
  std::optional<size_t> previous;  // record of the last message not deleted
  uint16_t previous_number = 0;
  for (size_t i = 0; i < idx_count; ++i) {
    const MsgIndex x = MsgIndex::DecodeFrom(Bytes(idx) + i * MsgIndex::kEncodedLength);
    // A deleted record carries number 0xFFFF, which would upset both the growth check and the
    // HighestNumber check.
    if (x.IsDeleted()) continue;
    const std::string at = "message record " + std::to_string(i) + ": ";
    ++active;
    // A board outside the range has no slot, but its message still counts in active.
    if (x.Board >= 1 && x.Board <= kBoardCount) ++board_active[x.Board - 1];
    // Zero gets its own report and skips the growth check. Otherwise an equal number is a problem
    // as well as a smaller one.
    if (x.Number == 0) {
      problems.push_back(at + "number 0");
    } else if (previous && x.Number <= previous_number) {
      problems.push_back(at + "number " + std::to_string(x.Number) + " does not grow past " +
                         std::to_string(previous_number) + " of record " +
                         std::to_string(*previous));
    }
    // This is an upper bound, not an equality, because deleting the last message may leave
    // HighestNumber above every number in use.
    if (counters && x.Number > counters->HighestNumber) {
      problems.push_back(at + "number " + std::to_string(x.Number) + " above HighestNumber " +
                         std::to_string(counters->HighestNumber));
    }
    // Updated even after a bad number, so each message is measured against its nearest undeleted
    // predecessor: 5, 2, 3 gives one report, for the 2.
    previous = i;
    previous_number = x.Number;
  }

  for (size_t i = 0; i < hdr_count; ++i) {
    const MsgHeader h = MsgHeader::DecodeFrom(Bytes(hdr) + i * MsgHeader::kEncodedLength);
    // The end is exclusive: start 3 with 3 blocks needs a file of 6, and 5 are too few. Deleted
    // headers are checked as well.
    if (uint32_t{h.StartBlock} + h.BlockCount > block_count) {
      std::ostringstream s;
      s << "message record " << i << ": text blocks " << h.StartBlock << " + " << h.BlockCount
        << " run past the " << block_count << " blocks of " << kTextFileName;
      problems.push_back(s.str());
    }
  }

  if (counters) {
    if (counters->ActiveCount != active) {
      problems.push_back("ActiveCount " + std::to_string(counters->ActiveCount) + ", but " +
                         std::to_string(active) + " messages are not deleted");
    }
    for (int b = 1; b <= kBoardCount; ++b) {
      if (counters->BoardActive[b - 1] != board_active[b - 1]) {
        problems.push_back("BoardActive of board " + std::to_string(b) + " " +
                           std::to_string(counters->BoardActive[b - 1]) + ", but " +
                           std::to_string(board_active[b - 1]) + " messages on it are not deleted");
      }
    }
  }

  CheckExportList(kEchoMailFileName, base.echomail, hdr_count, options, problems);
  CheckExportList(kNetMailFileName, base.netmail, hdr_count, options, problems);
  return problems;
}

// The files are read one after another and no lock is taken here, so a base being written
// meanwhile may yield files from different moments.
BaseBytes ReadBaseBytes(const std::string& linux_dir) {
  namespace fs = std::filesystem;
  // Folds A to Z and nothing else, so the result does not depend on the locale.
  auto lower = [](std::string_view t) {
    std::string s(t);
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // The exact spelling first, then any entry that differs only in case.
  auto find = [&](std::string_view name) -> std::optional<fs::path> {
    // With an error code, a directory that cannot be opened gives an empty listing instead of an
    // exception, and the file counts as absent.
    std::error_code ec;
    fs::path exact = fs::path(linux_dir) / std::string(name);
    if (fs::is_regular_file(exact, ec)) return exact;
    for (const auto& entry : fs::directory_iterator(linux_dir, ec)) {
      if (entry.is_regular_file(ec) && lower(entry.path().filename().string()) == lower(name))
        return entry.path();
    }
    return std::nullopt;
  };
  auto read = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<fs::path> path = find(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    // A file that exists but cannot be opened also comes back as nullopt, so CheckBase will call
    // it missing. An empty file gives an empty string and counts as present.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  BaseBytes b;
  b.info = read(kInfoFileName);
  b.idx = read(kIndexFileName);
  b.toidx = read(kToIndexFileName);
  b.hdr = read(kHeaderFileName);
  b.txt = read(kTextFileName);
  b.echomail = read(kEchoMailFileName);
  b.netmail = read(kNetMailFileName);
  return b;
}

}  // namespace hudson
