// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "reply/compose_reply.h"
namespace reply {
void compose_reply(door::Veltor&) {}
}  // namespace reply
