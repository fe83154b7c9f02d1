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

// Open offers ECHO and SGA, and CHARSET unless the door sends UTF-8 anyway.
TEST(TelnetLineTest, OpenOffersEchoSuppressGoAheadAndCharset) {
  TelnetRig rig;
  ASSERT_TRUE(rig.line.Open());
  EXPECT_EQ(rig.inner.received(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x2a");
  EXPECT_FALSE(rig.line.charset_settled());
  TelnetRig utf8;
  utf8.line.set_ask_charset(false);
  ASSERT_TRUE(utf8.line.Open());
  EXPECT_EQ(utf8.inner.received(), "\xff\xfb\x01\xff\xfb\x03");
  EXPECT_TRUE(utf8.line.charset_settled());
}

// The character set (RFC 2066): the client's answers to our WILL CHARSET and
// our request for UTF-8, or its own request; what the server answers, and
// whether the client takes UTF-8 then.
TEST(TelnetLineTest, CharsetNegotiation) {
  const std::string do_charset = "\xff\xfd\x2a";
  const std::string our_request = "\xff\xfa\x2a\x01;UTF-8\xff\xf0";
  const auto sub = [](const std::string& body) { return "\xff\xfa\x2a" + body + "\xff\xf0"; };
  struct Case {
    const char* name;
    std::string in;
    std::string answer;
    bool utf8;
  };
  const Case cases[] = {
      {"accepts UTF-8", do_charset + sub("\x02UTF-8"), our_request, true},
      {"accepts utf8", do_charset + sub("\x02utf8"), our_request, true},
      {"rejects", do_charset + sub("\x03"), our_request, false},
      {"does not do CHARSET", "\xff\xfe\x2a", "", false},
      {"accepts what was not asked", do_charset + sub("\x02KOI8-R"), our_request, false},
      {"an answer never asked for", sub("\x02UTF-8"), "", false},
      {"its own request, code page 437 first", "\xff\xfb\x2a" + sub("\x01;IBM437;UTF-8"),
       "\xff\xfd\x2a" + sub("\x02IBM437"), false},
      {"its own request, UTF-8 first", sub("\x01 UTF-8 CP437"), sub("\x02UTF-8"), true},
      {"a translation table offered", sub("\x01[TTABLE]\x01;UTF-8"), sub("\x02UTF-8"), true},
      {"nothing we know", sub("\x01;KOI8-R;ISO-8859-5"), sub("\x03"), false},
      {"its request while ours waits", do_charset + sub("\x01;UTF-8") + sub("\x02UTF-8"),
       our_request + sub("\x03"), true},
      {"a table sent", sub("\x04\x01\x08\x08"), sub("\x05"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetRig rig;
    rig.line.Open();
    rig.inner.clear_received();
    rig.inner.Keys(c.in + "x");
    EXPECT_EQ(rig.ReadAll(), "x");
    EXPECT_EQ(rig.inner.received(), c.answer);
    EXPECT_EQ(rig.line.CharsetIsUtf8(), c.utf8);
  }
}

// With a clock, Open waits for the answer (keys typed meanwhile are kept for
// the kit), at most a moment for a client that says nothing.
TEST(TelnetLineTest, OpenWaitsForTheCharsetAnswer) {
  {
    platform::FakeClock clock;
    fixtures::ScriptedLine inner{clock};
    TelnetLine line{inner, &clock};
    inner.Wait(200)
        .Keys("\xff\xfd\x2a")
        .Keys("ab")
        .Wait(100)
        .Keys(
            "\xff\xfa\x2a\x02UTF-8\xff\xf0"
            "c");
    ASSERT_TRUE(line.Open());
    EXPECT_TRUE(line.charset_settled());
    EXPECT_TRUE(line.CharsetIsUtf8());
    EXPECT_EQ(clock.MonotonicMs(), 300);
    std::string got;
    unsigned char b = 0;
    while (line.ReadByte(10, &b) == LineEvent::kByte) got += static_cast<char>(b);
    EXPECT_EQ(got, "abc");
  }
  {
    platform::FakeClock clock;
    fixtures::ScriptedLine inner{clock};
    TelnetLine line{inner, &clock};
    ASSERT_TRUE(line.Open());
    EXPECT_FALSE(line.charset_settled());
    EXPECT_EQ(clock.MonotonicMs(), TelnetLine::kCharsetWaitMs);
  }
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
