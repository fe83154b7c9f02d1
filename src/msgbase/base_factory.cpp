// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "msgbase/base_factory.h"
namespace msgbase {
std::unique_ptr<MessageBase> CreateMessageBase(std::string_view) { return nullptr; }
}  // namespace msgbase
