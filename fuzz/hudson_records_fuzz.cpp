// Every record codec of a Hudson base: the fuzz input is read as each record
// (MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS, MSGTXT.BBS blocks,
// LastRead.Bbs, the export lists), from every record-sized place of it. An
// encoded record decodes and encodes to itself again; strings stay within
// their fields; the text block chain of the input joins and splits back to
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hudson/hudson_files.h"

namespace {

// decode, encode: the encoded record is a fixed point of decode + encode.
template <typename Record>
void RoundTrip(const uint8_t* data, size_t size) {
  constexpr size_t n = Record::kEncodedLength;
  for (size_t at = 0; at + n <= size; at += n) {
    std::vector<uint8_t> once(n, 0xAA), twice(n, 0x55);
    Record::DecodeFrom(data + at).EncodeTo(once.data());
    Record::DecodeFrom(once.data()).EncodeTo(twice.data());
    if (once != twice) __builtin_trap();
  }
}

void CheckStrings(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + hudson::MsgHeader::kEncodedLength <= size;
       at += hudson::MsgHeader::kEncodedLength) {
    const hudson::MsgHeader h = hudson::MsgHeader::DecodeFrom(data + at);
    if (h.Time.size() > 5 || h.Date.size() > 8 || h.ToName.size() > 35 || h.FromName.size() > 35 ||
        h.Subject.size() > 72) {
      __builtin_trap();
    }
  }
  for (size_t at = 0; at + hudson::MsgToIndex::kEncodedLength <= size;
       at += hudson::MsgToIndex::kEncodedLength) {
    if (hudson::MsgToIndex::DecodeFrom(data + at).ToName.size() > 35) __builtin_trap();
  }
}

void TextChain(const uint8_t* data, size_t size) {
  const size_t count = size / hudson::MsgTextBlock::kEncodedLength;
  const std::string text = hudson::JoinBlocks(data, count);
  if (text.size() > count * hudson::kBlockTextLength) __builtin_trap();
  const std::vector<hudson::MsgTextBlock> blocks = hudson::SplitIntoBlocks(text);
  if (blocks.empty()) __builtin_trap();
  std::vector<uint8_t> stored(blocks.size() * hudson::MsgTextBlock::kEncodedLength);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].Text.size() > hudson::kBlockTextLength) __builtin_trap();
    blocks[i].EncodeTo(stored.data() + i * hudson::MsgTextBlock::kEncodedLength);
  }
  if (hudson::JoinBlocks(stored.data(), blocks.size()) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip<hudson::MsgInfo>(data, size);
  RoundTrip<hudson::MsgIndex>(data, size);
  RoundTrip<hudson::MsgToIndex>(data, size);
  RoundTrip<hudson::MsgHeader>(data, size);
  RoundTrip<hudson::MsgTextBlock>(data, size);
  RoundTrip<hudson::LastReadRecord>(data, size);
  RoundTrip<hudson::ExportEntry>(data, size);
  CheckStrings(data, size);
  TextChain(data, size);
  return 0;
}
