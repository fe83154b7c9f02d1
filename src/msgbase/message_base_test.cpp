#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "fixtures/null_message_base.h"

namespace msgbase {
namespace {

// A message area of one message whose text is served from memory.
class TextBase : public fixtures::NullMessageBase {
 public:
  explicit TextBase(std::string text) : text_(std::move(text)) {}

  // The parts the word-wrap works over.
  char GetChar() override {
    if (pos_ >= static_cast<int32_t>(text_.size())) {
      end_ = true;
      return '\0';
    }
    return text_[pos_++];
  }
  bool EndOfText() override { return end_; }
  int32_t GetTextPos() override { return pos_; }
  void SetTextPos(int32_t position) override {
    pos_ = position;
    end_ = false;
  }
  std::string GetString(int width) override { return WrapString(width); }
  void StartText() override {
    pos_ = 0;
    end_ = false;
    lineWrapped = false;
  }
  int32_t GetMsgNum() override { return 42; }

 private:
  std::string text_;
  int32_t pos_ = 0;
  bool end_ = false;
};

struct Line {
  std::string text;
  bool wrapped;
};

// Every line GetString gives until the end of the text, with LineWrapped after it.
std::vector<Line> AllLines(const std::string& text, int width) {
  TextBase base(text);
  base.StartText();
  std::vector<Line> lines;
  for (int guard = 0; guard < 1000 && !base.EndOfText(); ++guard) {
    std::string line = base.GetString(width);
    lines.push_back({line, base.LineWrapped()});
  }
  return lines;
}

TEST(WrapStringTest, WrapsAtTheLastBlankOrCutsAWord) {
  struct Case {
    const char* text;
    int width;
    std::vector<Line> lines;
  } cases[] = {
      {"aaaa bbbb cccc\r", 10, {{"aaaa bbbb ", true}, {"cccc", false}, {"", true}}},
      {"abcdefg\r", 4, {{"abcd", true}, {"efg", false}, {"", true}}},
      {"abcd efg\r", 4, {{"abcd", true}, {"efg", false}, {"", true}}},
      // Exactly the width with a blank: broken at the blank.
      {"ab c\r", 4, {{"ab ", true}, {"c", false}, {"", true}}},
      // Exactly the width without one: whole, then an empty line at the CR.
      {"abcd\r", 4, {{"abcd", true}, {"", false}, {"", true}}},
      // LF and soft CR are skipped; CR ends each line.
      {"one\r\ntwo\x8d\r", 10, {{"one", false}, {"two", false}, {"", true}}},
      // Only one leading blank of a continued line is dropped.
      {"abcd  ef\r", 4, {{"abcd", true}, {" ef", false}, {"", true}}},
      // A line not continued keeps its leading blank.
      {" ab\r", 10, {{" ab", false}, {"", true}}},
      // The text ends without a CR.
      {"tail", 10, {{"tail", true}}},
      {"", 10, {{"", true}}},
      // A width below 1 still moves on, one character a line.
      {"ab\r", 0, {{"a", true}, {"b", true}, {"", false}, {"", true}}},
  };
  for (const auto& c : cases) {
    std::vector<Line> got = AllLines(c.text, c.width);
    ASSERT_EQ(got.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text) << c.text << " line " << i;
      EXPECT_EQ(got[i].wrapped, c.lines[i].wrapped) << c.text << " line " << i;
    }
  }
}

TEST(WrapStringTest, NoLineIsLongerThanAText) {
  std::string text(600, 'x');
  text += '\r';
  std::vector<Line> lines = AllLines(text, 1000);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text.size(), 255u);
  EXPECT_EQ(lines[1].text.size(), 255u);
  EXPECT_EQ(lines[2].text.size(), 90u);
}

// The table of virtual operations has a fixed order: the destructor, then the
// 84 operations below, one slot each. A pointer to a virtual member function
// holds its slot as 1 + the byte offset into the table (Itanium C++ ABI, which
// GCC and Clang use on Linux); the destructor takes the first two slots.
template <typename F>
size_t Slot(F member) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  static_assert(sizeof(F) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof(raw));
  if ((raw.ptr & 1) == 0) return 0;  // not a virtual operation
  return (raw.ptr - 1) / sizeof(void*);
}

TEST(MessageBaseTest, VirtualOperationsKeepTheirFixedOrder) {
  static_assert(std::has_virtual_destructor_v<MessageBase>);
  using M = MessageBase;
  const size_t slots[] = {
      Slot(&M::SetMsgPath),       Slot(&M::OpenBase),        Slot(&M::CloseBase),
      Slot(&M::CreateBase),       Slot(&M::CheckBase),       Slot(&M::LockBase),
      Slot(&M::UnlockBase),       Slot(&M::SetDest),         Slot(&M::SetOrig),
      Slot(&M::SetFrom),          Slot(&M::SetTo),           Slot(&M::SetSubj),
      Slot(&M::SetCost),          Slot(&M::SetReplyTo),      Slot(&M::SetNextReply),
      Slot(&M::SetDate),          Slot(&M::SetTime),         Slot(&M::SetLocal),
      Slot(&M::SetRcvd),          Slot(&M::SetPriv),         Slot(&M::SetCrash),
      Slot(&M::SetKillSent),      Slot(&M::SetSent),         Slot(&M::SetFAttach),
      Slot(&M::SetReqRct),        Slot(&M::SetReqAud),       Slot(&M::SetRetRct),
      Slot(&M::SetFileReq),       Slot(&M::WriteText),       Slot(&M::WriteChar),
      Slot(&M::WriteLine),        Slot(&M::WriteMsg),        Slot(&M::GetChar),
      Slot(&M::EndOfText),        Slot(&M::GetString),       Slot(&M::LineWrapped),
      Slot(&M::GetFrom),          Slot(&M::GetTo),           Slot(&M::GetSubj),
      Slot(&M::GetCost),          Slot(&M::GetDate),         Slot(&M::GetTime),
      Slot(&M::GetReplyTo),       Slot(&M::GetNextReply),    Slot(&M::GetMsgNum),
      Slot(&M::GetOrig),          Slot(&M::GetDest),         Slot(&M::IsLocal),
      Slot(&M::IsCrash),          Slot(&M::IsKillSent),      Slot(&M::IsSent),
      Slot(&M::IsFAttach),        Slot(&M::IsReqRct),        Slot(&M::IsReqAud),
      Slot(&M::IsRetRct),         Slot(&M::IsFileReq),       Slot(&M::IsRcvd),
      Slot(&M::IsPriv),           Slot(&M::IsDeleted),       Slot(&M::IsExportPending),
      Slot(&M::GetMsgLoc),        Slot(&M::SetMsgLoc),       Slot(&M::ReadHeader),
      Slot(&M::StartText),        Slot(&M::StartNewMessage), Slot(&M::SeekFirst),
      Slot(&M::SeekNext),         Slot(&M::SeekPrior),       Slot(&M::SeekFound),
      Slot(&M::SeekFirstTo),      Slot(&M::SeekNextTo),      Slot(&M::SeekToFound),
      Slot(&M::GetHighMsgNum),    Slot(&M::SetMailType),     Slot(&M::GetBoard),
      Slot(&M::RewriteHeader),    Slot(&M::DeleteMsg),       Slot(&M::SetExportPending),
      Slot(&M::CountMsgs),        Slot(&M::GetLastRead),     Slot(&M::SetLastRead),
      Slot(&M::GetMsgDisplayNum), Slot(&M::GetTextPos),      Slot(&M::SetTextPos),
  };
  ASSERT_EQ(std::size(slots), 84u);
  for (size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_EQ(slots[i], i + 2) << "operation " << i + 2 << " of the table";
  }
}

// The operations the scans and readers added follow the 85, in this order.
TEST(MessageBaseTest, TheAddedOperationsFollowTheEightyFive) {
  using M = MessageBase;
  const size_t slots[] = {Slot(&M::SetUserName),     Slot(&M::SetDefaultZone),
                          Slot(&M::ScanNumbers),     Slot(&M::HeaderLoaded),
                          Slot(&M::GetHeaderTexts),  Slot(&M::SeekToAny),
                          Slot(&M::WriteFailureNote)};
  for (size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_EQ(slots[i], 86 + i) << "added operation " << i;
  }
}

// An area held in memory: messages by number, each addressed to someone, some
// not all there yet. Counts the headers read.
class ListBase : public fixtures::NullMessageBase {
 public:
  struct Msg {
    int32_t number;
    std::string to;
    bool whole = true;
  };
  explicit ListBase(std::vector<Msg> msgs) : msgs_(std::move(msgs)) {}
  void SeekFirst(int32_t number) override {
    at_ = 0;
    while (at_ < msgs_.size() && msgs_[at_].number < number) ++at_;
  }
  void SeekNext() override { ++at_; }
  bool SeekFound() override { return at_ < msgs_.size(); }
  int32_t GetMsgNum() override { return SeekFound() ? msgs_[at_].number : 0; }
  void ReadHeader() override {
    ++headers_read;
    loaded_ = SeekFound() ? msgs_[at_] : Msg{0, "", false};
  }
  bool HeaderLoaded() override { return loaded_.whole; }
  std::string GetTo() override { return loaded_.to; }
  std::string GetFrom() override { return "From " + loaded_.to; }
  std::string GetSubj() override { return "Subject"; }
  std::string GetDate() override { return "07-26-89"; }
  std::string GetTime() override { return "19:36"; }
  int32_t CountMsgs() override { return static_cast<int32_t>(msgs_.size()); }
  int32_t GetHighMsgNum() override { return msgs_.empty() ? 0 : msgs_.back().number; }

  int headers_read = 0;

 private:
  std::vector<Msg> msgs_;
  size_t at_ = 0;
  Msg loaded_{0, "", false};
};

TEST(MessageBaseTest, TheSearchWalksTheHeadersAndPassesOverWhatIsNotAllThere) {
  ListBase base({{2, "John Doe"},
                 {5, "john doe"},
                 {7, "John Doe", false},
                 {9, "JOHN DOE"},
                 {12, ""},
                 {15, "John Doe"}});
  struct Case {
    int32_t from;
    std::vector<std::string> names;
    NameMatch match;
    int32_t found;
  } cases[] = {
      {1, {"John Doe"}, NameMatch::kExact, 2},
      {3, {"John Doe"}, NameMatch::kExact, 15},  // 7 is not all there yet
      {3, {"Nobody", "JOHN DOE"}, NameMatch::kExact, 9},
      {3, {"john DOE"}, NameMatch::kIgnoreCase, 5},
      {6, {"john DOE"}, NameMatch::kIgnoreCase, 9},
      {16, {"John Doe"}, NameMatch::kExact, 0},
      {1, {""}, NameMatch::kExact, 0},  // an empty name is no name: not even 12's
      {1, {}, NameMatch::kExact, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.SeekToAny(c.from, c.names, c.match), c.found) << c.from;
    EXPECT_EQ(base.GetMsgNum(), c.found) << c.from;  // the one found is current
    if (c.found != 0) {
      EXPECT_EQ(base.GetHeaderTexts().to, base.GetTo());
    }
  }
  // Without a name nothing is read.
  base.headers_read = 0;
  EXPECT_EQ(base.SeekToAny(1, {"", ""}, NameMatch::kExact), 0);
  EXPECT_EQ(base.headers_read, 0);
}

TEST(MessageBaseTest, BaseVersionsOfTheAddedOperations) {
  ListBase base({{3, "Ann"}, {8, "Bob"}});
  const AreaNumbers numbers = base.ScanNumbers();
  EXPECT_EQ(numbers.low, 3);
  EXPECT_EQ(numbers.high, 8);
  EXPECT_EQ(numbers.count, 2);
  EXPECT_EQ(numbers.code, 0);
  ListBase empty({});
  const AreaNumbers none = empty.ScanNumbers();
  EXPECT_EQ(none.low, 0);
  EXPECT_EQ(none.high, 0);
  EXPECT_EQ(none.count, 0);

  base.SeekFirst(8);
  base.ReadHeader();
  const HeaderTexts texts = base.GetHeaderTexts();
  EXPECT_EQ(texts.from, "From Bob");
  EXPECT_EQ(texts.to, "Bob");
  EXPECT_EQ(texts.subject, "Subject");
  EXPECT_EQ(texts.date_time, "07-26-89 19:36");
  base.SetUserName("John Doe");  // nothing to do for a kind keyed by number
  base.SetDefaultZone(2);
  TextBase plain("x");
  EXPECT_TRUE(plain.HeaderLoaded());
}

TEST(NameMatchesTest, ExactOrWithoutRegardToCase) {
  EXPECT_TRUE(NameMatches("John Doe", {"x", "John Doe"}, NameMatch::kExact));
  EXPECT_FALSE(NameMatches("JOHN DOE", {"John Doe"}, NameMatch::kExact));
  EXPECT_TRUE(NameMatches("JOHN DOE", {"John Doe"}, NameMatch::kIgnoreCase));
  EXPECT_FALSE(NameMatches("John Do", {"John Doe"}, NameMatch::kIgnoreCase));
  EXPECT_FALSE(NameMatches("", {""}, NameMatch::kExact));
  // Only A-Z fold: the code page's letters stay as they are.
  EXPECT_FALSE(NameMatches("J", {"j"}, NameMatch::kIgnoreCase));
}

TEST(MessageBaseTest, BaseVersions) {
  TextBase base("x");
  EXPECT_TRUE(base.CheckBase());
  EXPECT_TRUE(base.LockBase());
  EXPECT_TRUE(base.UnlockBase());
  base.SetExportPending(true);
  EXPECT_EQ(base.GetMsgDisplayNum(), 42);
  EXPECT_FALSE(base.LineWrapped());
  // Destroying through the base releases the implementation (checked by ASan).
  std::unique_ptr<MessageBase> owned = std::make_unique<TextBase>("abc");
  owned.reset();
}

}  // namespace
}  // namespace msgbase
