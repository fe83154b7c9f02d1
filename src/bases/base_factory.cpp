/*
 * Picks the message base class by the identifier's kind alone; its path and board are not applied
 * here, and a value outside the two cases gives nullptr.
 */
#include "bases/base_factory.h"

#include "fido/fido_message_base.h"
#include "hudson/hudson_message_base.h"

namespace bases {

std::unique_ptr<msgbase::MessageBase> CreateMessageBase(platform::FileSystem& fs,
                                                        const msgbase::BaseId& id) {
  switch (id.kind) {
    case msgbase::BaseId::Kind::kFido:
      return std::make_unique<fido::FidoMessageBase>(fs);
    case msgbase::BaseId::Kind::kHudson:
      return std::make_unique<hudson::HudsonMessageBase>(fs);
  }
  return nullptr;
}

}  // namespace bases
