/*
 * Joins the kind's letter and the location; kind 0 gives the location alone.
 */
#include "msgbase/base_id.h"

namespace msgbase {

std::string BaseId::Text() const {
  std::string text;
  if (kind != 0) text += kind;
  return text + location;
}

}  // namespace msgbase
