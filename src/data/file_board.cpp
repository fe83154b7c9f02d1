/*
 * Decodes file area and file list records from fixed byte offsets; both decoders expect a whole
 * record at the pointer.
 */
#include "data/file_board.h"

#include "msgbase/coding.h"

namespace data {

using msgbase::DecodePString;

FileBoard FileBoard::DecodeFrom(const uint8_t* r) {
  FileBoard b;
  b.AreaName = DecodePString(r + 0, 39);
  b.ListName = DecodePString(r + 40, 8);
  b.FileDir = DecodePString(r + 49, 78);
  b.AreaLevel = r[128];
  b.AreaFlag = static_cast<char>(r[130]);
  return b;
}

bool FileBoard::Skipped() const {
  return !ListName.empty() && (ListName[0] == '@' || ListName[0] == '`');
}

FileListEntry FileListEntry::DecodeFrom(const uint8_t* r) {
  FileListEntry e;
  e.FileName = DecodePString(r + 0, 12);
  e.Description = DecodePString(r + 13, 120);
  // The capacity works out as 10, so length byte and text fill 134 to 144 and stop before
  // ListFlags at 145.
  e.UploadDate = DecodePString(r + 134, kUploadDateCapacity);
  e.ListFlags = r[145];
  return e;
}

}  // namespace data
