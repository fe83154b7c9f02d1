/*
 * Checks the factory by the dynamic type of what it returns, then follows an identifier's location
 * through SetMsgPath into a Hudson base.
 */
#include "bases/base_factory.h"

#include <gtest/gtest.h>

#include "fido/fido_message_base.h"
#include "hudson/hudson_message_base.h"
#include "platform/linux_file_system.h"

namespace bases {
namespace {

TEST(BaseFactoryTest, OneObjectPerKindOfBase) {
  platform::LinuxFileSystem fs;
  auto fido = CreateMessageBase(fs, msgbase::BaseId::Fido("/tmp"));
  EXPECT_NE(dynamic_cast<fido::FidoMessageBase*>(fido.get()), nullptr);
  auto hudson = CreateMessageBase(fs, msgbase::BaseId::Hudson(1, "/tmp"));
  EXPECT_NE(dynamic_cast<hudson::HudsonMessageBase*>(hudson.get()), nullptr);
}

// The factory does not pass the board on, so the number 7 can reach the object only inside the
// Location string. The directory comes back with a backslash appended.
TEST(BaseFactoryTest, AHudsonIdentifierNamesItsBoardAndDirectory) {
  platform::LinuxFileSystem fs;
  const msgbase::BaseId id = msgbase::BaseId::Hudson(7, "/bbs/msgbase");
  auto base = CreateMessageBase(fs, id);
  ASSERT_NE(base, nullptr);
  base->SetMsgPath(id.Location());
  auto* hudson = dynamic_cast<hudson::HudsonMessageBase*>(base.get());
  ASSERT_NE(hudson, nullptr);
  EXPECT_EQ(hudson->Board(), 7);
  EXPECT_EQ(hudson->Directory(), "/bbs/msgbase\\");
}

}  // namespace
}  // namespace bases
