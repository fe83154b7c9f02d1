// The kinds of message base the door reads and writes, one line each in the
// table of kinds.cpp: the letter of its base identifiers, the BaseType of its
// areas in VELTOR.DAT, its name, and how its objects are made. Parsing a base
// identifier, making a base object, zark's BaseType check and the base of an
// area of VELTOR.DAT all read the table; nothing else in the door knows
// which kinds there are.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "data/area_record.h"
#include "msgbase/base_context.h"
#include "msgbase/base_id.h"
#include "msgbase/message_base.h"
#include "platform/file_system.h"

namespace bases {

struct BaseKind {
  char letter;        // the base identifier's first letter, in capitals
  uint8_t base_type;  // BaseType of the kind's areas in VELTOR.DAT
  // "Fido": the scans' titles ("... Fido Style Message bases.") and the log.
  std::string_view name;
  // What an area's location is in the log: "directory", "base".
  std::string_view location_word;
  // A new object, SetMsgPath not yet called.
  std::unique_ptr<msgbase::MessageBase> (*create)(const msgbase::BaseContext& context);
  // The location (what SetMsgPath takes) of an area of VELTOR.DAT, from its
  // Path and Board.
  std::string (*location_of)(std::string_view path, uint8_t board);
  // False for a location text this kind's objects cannot take (a base
  // identifier's rest); nullptr: any.
  bool (*location_valid)(std::string_view location);
  // zark's note on an area whose mail the door cannot find (its path, and the
  // unmapped drive text in parentheses or empty); empty when it is there.
  std::string (*missing_note)(platform::FileSystem& fs, const std::string& path,
                              const std::string& drive);
  // One message as the log names it ("C:\MSGS\12.MSG").
  std::string (*message_name)(std::string_view location, int32_t number);
  // What the readers' free-space check asks about for an area, from its
  // Path: an existing folder or file on the drive that holds its files;
  // nullptr: the Path itself (a directory).
  std::string (*space_path)(std::string_view path);
};

// Every kind, in the table's order.
std::span<const BaseKind> Kinds();
// The kind of a letter (either case), of a BaseType; nullptr for none (a
// BaseType of 0 is an area the door ignores).
const BaseKind* KindOfLetter(char letter);
const BaseKind* KindOfBaseType(uint8_t base_type);

// A base identifier's text: a kind's letter and a location that kind takes.
bool ParseBaseId(std::string_view text, msgbase::BaseId* out);
// The base of an area of VELTOR.DAT, its location in capitals (as the
// readers hand it to the composer): of the kind given, or of its BaseType's
// (false for a BaseType no kind has).
msgbase::BaseId AreaBaseId(const BaseKind& kind, const data::AreaRecord& area);
bool AreaBaseId(const data::AreaRecord& area, msgbase::BaseId* out);

// The object of a base identifier, SetMsgPath not yet called; nullptr for a
// letter no kind has.
std::unique_ptr<msgbase::MessageBase> CreateMessageBase(const msgbase::BaseContext& context,
                                                        const msgbase::BaseId& id);

// The identifiers of the two kinds' bases, for their own scans and readers
// and the tests: a Fido area's directory; a board of a Hudson base (the board
// in three digits, then the directory).
msgbase::BaseId FidoId(std::string_view directory);
msgbase::BaseId HudsonId(uint8_t board, std::string_view directory);

}  // namespace bases
