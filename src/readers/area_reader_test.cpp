// In-process runs of the reader of areas of VELTOR.DAT (Fido areas) with a
// scripted caller.
#include "readers/area_reader.h"

#include <gtest/gtest.h>

#include "fixtures/fido_bbs.h"

namespace readers {
namespace {

using fixtures::FidoBbs;
using fixtures::kUser;

TEST(FidoReader, PagesOfFourteenLines) {
  struct Case {
    int lines;
    std::string keys;
    std::string shown;
    bool next, prev;
  };
  const Case cases[] = {
      {14, "y", "1-14", false, false},  {20, "y", "1-14", true, false},
      {20, "yn", "7-20", false, true},  {20, "ynp", "1-6", true, false},
      {30, "yn", "15-28", true, true},  {30, "ynn", "17-30", false, true},
      {30, "ynnp", "3-16", true, true}, {250, "y" + std::string(14, 'n'), "187-200", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, keys " + c.keys);
    FidoBbs bbs;  // each case a fresh door
    // The last line without its CR: MSGTMP then holds exactly `lines` lines
    // (a final CR is followed by one empty line).
    std::string text = fixtures::MsgText(fixtures::NumberedLines(c.lines));
    text.pop_back();
    std::string screen = bbs.ScreenAfter(c.keys, text);
    EXPECT_EQ(fixtures::NumberedLinesShown(screen), c.shown);
    EXPECT_EQ(screen.find("(N)ext page,") != std::string::npos, c.next);
    EXPECT_EQ(screen.find("(P)rev. page,") != std::string::npos, c.prev);
  }
}

// Byte 26 is the code page's arrow inside a message, no end of MSGTMP: the
// caller is shown every line he may quote.
TEST(FidoReader, ByteTwentySixHidesNothing) {
  FidoBbs bbs;
  const std::string screen = bbs.ScreenAfter("y", "up \x1a down\rsecond line\r");
  EXPECT_NE(screen.find("second line"), std::string::npos) << screen;
}

TEST(FidoReader, AnonymousSenderAndGroupByLevel) {
  struct Case {
    int level;
    bool anonymous, proper, group;
  };
  const Case cases[] = {
      {199, true, false, false}, {200, false, true, false}, {201, false, true, true}};
  for (const Case& c : cases) {
    FidoBbs bbs;
    std::string screen = bbs.ScreenAfter("", "x\r", c.level, "@SECRET person");
    EXPECT_EQ(screen.find("From : Anonymous") != std::string::npos, c.anonymous) << c.level;
    EXPECT_EQ(screen.find("From : Secret Person") != std::string::npos, c.proper) << c.level;
    EXPECT_EQ(screen.find("Group # : 7") != std::string::npos, c.group) << c.level;
    EXPECT_NE(screen.find("   Area : Area a  Msg#2"), std::string::npos);
  }
}

TEST(FidoReader, KeptTextsAndTheAnsweredOrigin) {
  FidoBbs bbs;
  bbs.Start();
  bbs.AddArea("a");
  fixtures::MsgHeader m;
  m.from = "Ann Writer";
  m.to = "John Doe";
  m.subject = "About it";
  m.orig_net = 250;
  m.orig_node = 10;
  fixtures::WriteMsgFile(bbs.AreaDir("a"), 2, m,
                         "\x01INTL 1:1/1 2:250/10\r\x01"
                         "FMPT 3\r\x01MSGID: x\r\rBody\r");
  bbs.h_.v.current.area = bbs.areas_[0];
  bbs.h_.line.Keys("yc");
  auto out = bbs.Read(2);
  EXPECT_EQ(out.code, -1);
  const session::ReaderKept& k = bbs.h_.v.kept;
  EXPECT_EQ(k.sender, "Ann Writer");
  EXPECT_EQ(k.reply_to_name, "Ann Writer");
  EXPECT_EQ(k.addressee, "John Doe");
  EXPECT_EQ(k.subject, "About it");
  EXPECT_EQ(k.date_text, "26 Jul 89  19:36:05");
  EXPECT_EQ(k.quote_header, " *** Quoting Ann Writer to John Doe on 26 Jul 89  ***");
  EXPECT_EQ(k.answered_origin, (msgbase::NetAddress{2, 250, 10, 3}));
  // The page held the body without kludges; C deleted MSGTMP.
  EXPECT_NE(out.text.find("Body"), std::string::npos);
  EXPECT_EQ(out.text.find("MSGID"), std::string::npos);
  EXPECT_FALSE(bbs.h_.dir.Exists("msgtmp.1"));
  EXPECT_TRUE(out.text.ends_with("Scanning "));
  EXPECT_EQ(quote_header("A", "B", "no double blank"), " *** Quoting A to B on  ***");
}

// What a reply to the message will carry: the writer's address in the area's
// own zone when the message names none, and an anonymous name kept hidden in
// the quote header from a caller who may not see it.
TEST(FidoReader, KeptOriginZoneAndAnonymousQuoteHeader) {
  struct Case {
    int level;
    const char* area_address;
    uint16_t zone;
    const char* quote_from;
  };
  const Case cases[] = {
      {199, "2:250/1", 2, "Anonymous"},
      {200, "3:100/7.1@net", 3, "Secret Person"},
      {100, "no address", 1, "Anonymous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area_address);
    FidoBbs bbs;
    bbs.Start(c.level);
    bbs.AddArea("a").Address = c.area_address;
    fixtures::MsgHeader m;
    m.from = "@SECRET person";
    m.to = "John Doe";
    m.subject = "S";
    m.orig_net = 250;
    m.orig_node = 10;
    fixtures::WriteMsgFile(bbs.AreaDir("a"), 2, m, "Body\r");
    bbs.h_.v.current.area = bbs.areas_[0];
    bbs.h_.line.Keys("yc");
    bbs.Read(2);
    const session::ReaderKept& k = bbs.h_.v.kept;
    EXPECT_EQ(k.answered_origin, (msgbase::NetAddress{c.zone, 250, 10, 0}));
    EXPECT_EQ(k.quote_header,
              std::string(" *** Quoting ") + c.quote_from + " to John Doe on 26 Jul 89  ***");
    EXPECT_EQ(k.sender, "@SECRET person");  // the reply still reaches the writer
  }
}
TEST(FidoReader, MissingMessageFileIsLogged) {
  FidoBbs bbs;
  bbs.Start();
  bbs.AddArea("a");
  bbs.h_.v.current.area = bbs.areas_[0];
  auto out = bbs.Read(9);
  EXPECT_EQ(out.code, -1);
  EXPECT_NE(bbs.Log().find("Unable to open " + bbs.AreaDir("a") + "9.MSG"), std::string::npos);
}
}  // namespace
}  // namespace readers
