#include "bases/base_factory.h"

#include <gtest/gtest.h>

#include "fido/fido_message_base.h"
#include "platform/linux_file_system.h"

namespace bases {
namespace {

TEST(BaseFactoryTest, OneObjectPerKindOfBase) {
  platform::LinuxFileSystem fs;
  auto fido = CreateMessageBase(fs, msgbase::BaseId::Fido("/tmp"));
  EXPECT_NE(dynamic_cast<fido::FidoMessageBase*>(fido.get()), nullptr);
  // No Hudson message base in this build yet.
  EXPECT_EQ(CreateMessageBase(fs, msgbase::BaseId::Hudson(1, "/tmp")), nullptr);
}

}  // namespace
}  // namespace bases
