#include "bases/base_factory.h"

#include "fido/fido_message_base.h"

namespace bases {

std::unique_ptr<msgbase::MessageBase> CreateMessageBase(platform::FileSystem& fs,
                                                        const msgbase::BaseId& id) {
  switch (id.kind) {
    case msgbase::BaseId::Kind::kFido:
      return std::make_unique<fido::FidoMessageBase>(fs);
    case msgbase::BaseId::Kind::kHudson:
      // This build has no Hudson message base yet.
      return nullptr;
  }
  return nullptr;
}

}  // namespace bases
