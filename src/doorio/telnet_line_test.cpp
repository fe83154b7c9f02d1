/*
 * Drives a TelnetLine over a scripted inner line and checks both directions: what the kit reads
 * from the client's bytes, and what goes out on the wire. Most tests queue client bytes with Keys,
 * then read through the telnet line, since options are only answered while bytes are being read.
 * Replies and sent data land together in received(), so tests that compare them exactly clear it
 * after Open. The last test puts a whole DoorKit on top.
 */
#include "doorio/telnet_line.h"

#include <gtest/gtest.h>

#include "fixtures/door_harness.h"

namespace doorio {
namespace {

using namespace std::string_literals;

// Members are built in this order, and each takes a reference to the one before it, so the order
// must stay.
struct TelnetRig {
  platform::FakeClock clock;
  fixtures::ScriptedLine inner{clock};
  TelnetLine line{inner};
  // Every data byte the kit would read until the script runs dry.
  std::string ReadAll() {
    std::string got;
    // The bound keeps a line that never times out from hanging the test.
    for (int i = 0; i < 1000; ++i) {
      unsigned char b = 0;
      LineEvent e = line.ReadByte(10, &b);
      if (e == LineEvent::kByte) got += static_cast<char>(b);
      // A timeout alone is not the end: a consumed command also returns one while later bytes
      // still wait in the script.
      if (inner.exhausted() && e == LineEvent::kTimeout) break;
    }
    return got;
  }
};

TEST(TelnetLineTest, OpenOffersEchoAndSuppressGoAhead) {
  TelnetRig rig;
  ASSERT_TRUE(rig.line.Open());
  EXPECT_EQ(rig.inner.received(), "\xff\xfb\x01\xff\xfb\x03");
}

// What the client sends, what the server answers, what reaches the kit.
TEST(TelnetLineTest, AnswersOptionsAsAServer) {
  struct Case {
    const char* name;
    std::string in;
    std::string answer;
    std::string data;
  };
  // Literals are split where a letter such as b would be read as another hex digit, and the s
  // suffix keeps embedded NULs. In the subnegotiation case the inner 255 255 is data, so only 255
  // 240 ends it.
  const Case cases[] = {
      {"our offers accepted: no answer", "\xff\xfd\x01\xff\xfd\x03", "", ""},
      {"accepted twice: still none", "\xff\xfd\x01\xff\xfd\x01", "", ""},
      {"an option we do not do", "\xff\xfd\x18", "\xff\xfc\x18", ""},
      {"echo refused, then asked again", "\xff\xfe\x01\xff\xfd\x01", "\xff\xfb\x01", ""},
      {"client's sga welcome", "\xff\xfb\x03", "\xff\xfd\x03", ""},
      {"client's terminal type refused", "\xff\xfb\x18", "\xff\xfe\x18", ""},
      {"client's wont for what it never had", "\xff\xfc\x22", "", ""},
      {"subnegotiation skipped",
       "a\xff\xfa\x1f\x00\x50\xff\xff\x00\x19\xff\xf0"
       "b"s,
       "", "ab"},
      {"nop and go-ahead skipped",
       "a\xff\xf1\xff\xf9"
       "b",
       "", "ab"},
      {"a data byte 255 reaches the kit as the pair",
       "a\xff\xff"
       "b",
       "",
       "a\xff\xff"
       "b"},
      {"cr nul and cr lf pass to the kit", "a\r\0b\r\n"s, "", "a\r\0b\r\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Option state lasts as long as the line, so each case needs a new one.
    TelnetRig rig;
    rig.line.Open();
    rig.inner.clear_received();
    rig.inner.Keys(c.in);
    EXPECT_EQ(rig.ReadAll(), c.data);
    EXPECT_EQ(rig.inner.received(), c.answer);
  }
}

TEST(TelnetLineTest, OptionStateAfterTheClientsAnswers) {
  TelnetRig rig;
  rig.line.Open();
  rig.inner.Keys("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03");
  rig.ReadAll();
  EXPECT_TRUE(rig.line.ours(TelnetLine::kOptionEcho));
  EXPECT_TRUE(rig.line.ours(TelnetLine::kOptionSga));
  EXPECT_TRUE(rig.line.theirs(TelnetLine::kOptionSga));
  // DONT ECHO (255 254 1) withdraws the option accepted above.
  rig.inner.Keys("\xff\xfe\x01");
  rig.ReadAll();
  EXPECT_FALSE(rig.line.ours(TelnetLine::kOptionEcho));
}

TEST(TelnetLineTest, SentBytesDoubleIacAndCarriageReturnsAloneGetANul) {
  struct Case {
    std::string out, sent;
  };
  // The NUL after "end\r" is expected within the same Write, not held back until the next byte is
  // known.
  const Case cases[] = {
      {"\xff", "\xff\xff"}, {"y\xff y", "y\xff\xff y"}, {"a\r\nb", "a\r\nb"},
      {"a\rb", "a\r\0b"s},  {"end\r", "end\r\0"s},
  };
  for (const Case& c : cases) {
    TelnetRig rig;
    rig.line.Open();
    rig.inner.clear_received();
    ASSERT_TRUE(rig.line.Write(c.out.data(), c.out.size()));
    EXPECT_EQ(rig.inner.received(), c.sent);
  }
}

// A keep-alive ends a wait as a timeout, so the kit's clock checks go on; the
// peer going away is a lost carrier.
TEST(TelnetLineTest, CommandsEndTheWaitAndAClosedPeerIsAHangup) {
  TelnetRig rig;
  rig.line.Open();
  rig.inner.Keys("\xff\xf1").EndOfFile();
  unsigned char b = 0;
  EXPECT_EQ(rig.line.ReadByte(60000, &b), LineEvent::kTimeout);
  EXPECT_EQ(rig.line.ReadByte(60000, &b), LineEvent::kHangup);
}

// In the kit, the telnet line's bytes make the keys they stand for.
TEST(TelnetLineTest, KitReadsKeysThroughIt) {
  fixtures::DoorHarness h;
  h.StartCaller();
  TelnetLine telnet(h.line);
  DoorKit kit(telnet, h.fs);
  kit.door_init();
  kit.door_read_drop_file("1", "");  // the one StartCaller wrote
  // DO ECHO and the NOP (255 241) must vanish, 255 255 becomes one character, and CR NUL ends the
  // line as a single Enter.
  h.line.Keys(
      "\xff\xfd\x01"
      "ab\xff\xff\xff\xf1"
      "c\r\0"s);
  ASSERT_TRUE(kit.door_open_port());
  std::string line;
  auto out = h.Run([&] { line = kit.door_read_line("", false, 20); });
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(line,
            "ab\xff"
            "c");
  kit.door_flush();
  // The echo went out with the 255 doubled.
  EXPECT_NE(h.line.received().find("ab\xff\xff"
                                   "c\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace doorio
