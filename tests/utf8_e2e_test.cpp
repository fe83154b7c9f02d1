// A caller on a UTF-8 terminal: with --utf8, or a telnet client that accepts
// UTF-8 when the door asks (RFC 2066), the door's code page 437 screens go out
// in UTF-8 and his UTF-8 keys come in as code page 437. The reference for
// the characters is the C library's own code page 437 table (iconv), not the
// door's.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/small_bbs.h"

namespace {

using fixtures::BbsDir;
using fixtures::DoorResult;
using fixtures::DoorRun;

// Code page 437 bytes as UTF-8, by iconv: control bytes stay controls.
std::string Cp437AsUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no CP437";
    return "";
  }
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* to = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "iconv stopped " << bytes.size() - in_left << " bytes in";
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

bool IsUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* to = out.data();
  size_t out_left = out.size();
  const bool ok = iconv(cd, &in, &in_left, &to, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok;
}

DoorResult RunDoorIn(const BbsDir& dir, std::vector<std::string> args, const std::string& input) {
  DoorRun run;
  run.cwd = dir.path();
  run.args = std::move(args);
  run.input = input;
  run.env = {"LC_ALL=C"};
  run.timeout_ms = 15000;
  return fixtures::RunVeltor(run);
}

// What a telnet line sent, as the screen's bytes: the commands at its start
// taken off and CR NUL turned back into CR.
std::string TelnetData(std::string bytes, const std::string& commands) {
  EXPECT_EQ(bytes.rfind(commands, 0), 0u) << bytes.substr(0, 40);
  bytes.erase(0, commands.size());
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

const char kOffers[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x2a";
const char kRequest[] = "\xff\xfa\x2a\x01;UTF-8\xff\xf0";

// The menu and the goodbye with --utf8 hold the same characters as without it,
// taken as code page 437: the block letters of the title among them.
TEST(Utf8E2eTest, TheMenuInUtf8ShowsTheCodePageScreensCharacters) {
  BbsDir dir;
  fixtures::LaySmallBbs(dir, {"Hello John,"});
  dir.WriteDropFile(1);
  const DoorResult cp437 = RunDoorIn(dir, {"1"}, "Q");
  const DoorResult utf8 = RunDoorIn(dir, {"--utf8", "1"}, "Q");
  ASSERT_EQ(cp437.exit_code, 0);
  ASSERT_EQ(utf8.exit_code, 0);
  EXPECT_NE(cp437.out.find("\xdb"), std::string::npos);  // the art has its blocks
  EXPECT_TRUE(IsUtf8(utf8.out));
  EXPECT_EQ(utf8.out, Cp437AsUtf8(cp437.out));
  EXPECT_NE(fixtures::StripEscapes(utf8.out).find("Available VELTOR commands"), std::string::npos);
  EXPECT_NE(utf8.out.find("\u2588"), std::string::npos);  // a full block
}

// What a --utf8 caller types is stored in code page 437.
TEST(Utf8E2eTest, TypedUtf8IsStoredAsCodePage437) {
  BbsDir dir;
  fixtures::LaySmallBbs(dir, {"Hello John,"});
  dir.WriteDropFile(1);
  const DoorResult r =
      RunDoorIn(dir, {"--utf8", "1"}, "DYRNNCaf\xc3\xa9 \xe2\x95\x90 \xe2\x82\xac\r\rS  Q");
  EXPECT_EQ(r.exit_code, 0) << fixtures::StripEscapes(r.out);
  const std::string stored = dir.Read("msgs/3.msg");
  EXPECT_NE(stored.find("Caf\x82 \xcd ?\r"), std::string::npos) << stored;
  // The echo of his keys went back to him in UTF-8.
  EXPECT_NE(r.out.find("Caf\xc3\xa9 \xe2\x95\x90 ?"), std::string::npos);
}

// A telnet client that accepts UTF-8 when the door asks gets the screens in
// UTF-8; one that refuses, or does not do CHARSET, gets code page 437.
TEST(Utf8E2eTest, ATelnetClientsCharsetAnswerChoosesTheBytes) {
  BbsDir dir;
  fixtures::LaySmallBbs(dir, {"Hello John,"});
  dir.WriteDropFile(1);
  const DoorResult cp437 = RunDoorIn(dir, {"1"}, "Q");
  const DoorResult utf8 = RunDoorIn(dir, {"--utf8", "1"}, "Q");
  ASSERT_EQ(cp437.exit_code, 0);
  ASSERT_EQ(utf8.exit_code, 0);
  const std::string do_charset = "\xff\xfd\x2a";
  struct Case {
    const char* name;
    std::string client;    // its answers, before its key
    std::string commands;  // what the door sent before the screen
    const std::string* screen;
  };
  const Case cases[] = {
      {"accepts UTF-8", do_charset + "\xff\xfa\x2a\x02UTF-8\xff\xf0",
       std::string(kOffers) + kRequest, &utf8.out},
      {"rejects", do_charset + "\xff\xfa\x2a\x03\xff\xf0", std::string(kOffers) + kRequest,
       &cp437.out},
      {"no CHARSET", "\xff\xfe\x2a", kOffers, &cp437.out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorResult r = RunDoorIn(dir, {"--telnet", "1"}, c.client + "Q");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(TelnetData(r.out, c.commands), *c.screen);
  }
  // With --utf8 the door asks nothing: it sends UTF-8 anyway.
  const DoorResult forced = RunDoorIn(dir, {"--telnet", "--utf8", "1"}, "Q");
  EXPECT_EQ(TelnetData(forced.out, "\xff\xfb\x01\xff\xfb\x03"), utf8.out);
}

}  // namespace
