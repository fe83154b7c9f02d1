#include "doorio/utf8_line.h"

#include <gtest/gtest.h>

#include "doorio/telnet_line.h"
#include "fixtures/door_harness.h"

namespace doorio {
namespace {

using namespace std::string_literals;

struct Utf8Rig {
  platform::FakeClock clock;
  fixtures::ScriptedLine inner{clock};
  Utf8Line line{inner};
  std::string Sent(const std::string& bytes) {
    inner.clear_received();
    EXPECT_TRUE(line.Write(bytes.data(), bytes.size()));
    return inner.received();
  }
  std::string Typed(const std::string& keys) {
    inner.Keys(keys);
    std::string got;
    unsigned char b = 0;
    while (line.ReadByte(10, &b) == LineEvent::kByte) got += static_cast<char>(b);
    return got;
  }
};

// Code page 437 out as UTF-8: the rule and box lines, the blocks of the menu
// art, accented letters; control bytes and escape sequences stay as they are.
TEST(Utf8LineTest, CodePage437GoesOutAsUtf8) {
  Utf8Rig rig;
  rig.line.set_forced(true);
  EXPECT_EQ(rig.Sent("\x1b[1;33m\xc9\xcd\xbb\xc4\xb3\r\n\xdb\xdc\xdf\xb0\xb1\xb2 Caf\x82 \x9c\x07"),
            "\x1b[1;33m\u2554\u2550\u2557\u2500\u2502\r\n\u2588\u2584\u2580\u2591\u2592\u2593 "
            "Caf\u00e9 \u00a3\x07");
  EXPECT_EQ(rig.Sent("\xff\xe1\xf8"), "\u00a0\u00df\u00b0");
}

TEST(Utf8LineTest, TypedUtf8ComesInAsCodePage437) {
  struct Case {
    const char* name;
    std::string typed;
    std::string keys;
  };
  const Case cases[] = {
      {"letters", "Caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m", "Caf\x82 \x8fngstr\x94m"},
      {"box and block", "\xe2\x95\x94\xe2\x96\x88", "\xc9\xdb"},
      {"a character the code page lacks", "\xe2\x82\xac\xf0\x9f\x98\x80!",
       "?"
       "?!"},
      {"a sequence cut short, then a key",
       "\xc3"
       "a\xe2\x95"
       "b",
       "?a?b"},
      {"bytes that start nothing", "\x80\xbf\xff\xc0\xaf", "?????"},
      {"the last one cut by the line going quiet", "x\xe2\x95", "x?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Rig rig;
    rig.line.set_forced(true);
    EXPECT_EQ(rig.Typed(c.typed), c.keys);
  }
}

// Off unless asked for, told by the line below, or a local logon on a UTF-8
// terminal: then every byte passes as it is.
TEST(Utf8LineTest, OnOnlyWhenAskedToldOrLocal) {
  struct Case {
    const char* name;
    bool forced, local, local_terminal_utf8;
    bool on;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false},
      {"--utf8", true, false, false, true},
      {"a caller on a UTF-8 sysop terminal", false, false, true, false},
      {"a local logon on a UTF-8 terminal", false, true, true, true},
      {"a local logon on another terminal", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Rig rig;
    rig.line.set_forced(c.forced);
    rig.line.set_local_terminal(c.local_terminal_utf8, c.local_terminal_utf8);
    rig.line.SetLocalMode(c.local);
    EXPECT_EQ(rig.Sent("\xdb\x82"), c.on ? "\u2588\u00e9" : "\xdb\x82");
    EXPECT_EQ(rig.Typed("\xc3\xa9"), c.on ? "\x82" : "\xc3\xa9");
  }
}

// Over a telnet line: once the client accepts UTF-8, the screen goes out in
// it, while the telnet answers and the doubling of 255 stay bytes of telnet.
TEST(Utf8LineTest, ATelnetClientsCharsetAnswerTurnsItOn) {
  fixtures::DoorHarness h;
  h.StartCaller();
  TelnetLine telnet(h.line, &h.clock);
  Utf8Line line(telnet);
  DoorKit kit(line, h.fs);
  kit.door_init();
  kit.door_read_drop_file("1", "");
  h.line.Keys("\xff\xfd\x2a\xff\xfa\x2a\x02UTF-8\xff\xf0");
  h.line.clear_received();
  ASSERT_TRUE(kit.door_open_port());
  EXPECT_EQ(h.line.received(),
            "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x2a\xff\xfa\x2a\x01;UTF-8\xff\xf0");
  h.line.clear_received();
  kit.door_write(0, 7, 0, "\xc9\xcd\xbb \xff");
  kit.door_flush();
  EXPECT_EQ(h.line.received(), "\u2554\u2550\u2557 \u00a0");
  // The screen model holds the code page's bytes.
  EXPECT_NE(kit.screen().Text().find("\xc9\xcd\xbb"), std::string::npos);
  h.line.Keys("\xc3\xa9\xff\xf1\r");
  auto out = h.Run([&] { EXPECT_EQ(kit.door_read_line("", false, 10), "\x82"); });
  EXPECT_EQ(out.code, -1);
}

}  // namespace
}  // namespace doorio
