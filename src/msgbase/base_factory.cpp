#include "msgbase/base_factory.h"

#include "fido/fido_message_base.h"

namespace msgbase {

std::unique_ptr<MessageBase> CreateMessageBase(std::string_view base_id) {
  if (base_id.empty()) return nullptr;
  char kind = base_id.front();
  if (kind == 'f' || kind == 'F') return std::make_unique<fido::FidoMessageBase>();
  // This build has no Hudson message base.
  return nullptr;
}

}  // namespace msgbase
