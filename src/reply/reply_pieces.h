// The pieces of the call a reply works with, handed from the reader to the
// composer, the line editor and the poster.
#pragma once

#include "data/area_record.h"
#include "doorio/door_kit.h"
#include "session/veltor.h"

namespace reply {

struct ReplyPieces {
  doorio::DoorKit& kit;
  // The work directory (MSGTMP) and the area data directory (VELTOR.SER).
  const session::Setup& setup;
  // The writer of the reply, whose posting counter goes up once it is stored.
  session::Caller& caller;
  // The area the reply goes to: its kind of mail, origin and address.
  const data::AreaRecord& area;
  // What the reader left: the addressee, the subject (changed in place), the
  // quote header, the base, the answered message's origin.
  session::ReaderKept& kept;
};

}  // namespace reply
