/*
 * Checks the table of kinds through its public functions: lookup by letter and by BaseType,
 * parsing and printing of base identifiers, the making of base objects and the base of an area
 * record. The expected letters, numbers and texts are written out here, so a changed row of the
 * table shows up as a failure. No message base is opened; the paths are plain text and need not
 * exist.
 */
#include "bases/kinds.h"

#include <gtest/gtest.h>

#include "fido/fido_message_base.h"
#include "hudson/hudson_message_base.h"
#include "jam/jam_message_base.h"
#include "platform/linux_file_system.h"
#include "squish/squish_message_base.h"

namespace bases {
namespace {

// Only the letter picks the class: CreateMessageBase does not hand the location to the new object,
// so the casts test the table's create functions alone.
TEST(KindsTest, OneObjectPerKindOfBase) {
  platform::LinuxFileSystem fs;
  const msgbase::BaseContext context{fs};
  auto fido = CreateMessageBase(context, FidoId("/tmp"));
  EXPECT_NE(dynamic_cast<fido::FidoMessageBase*>(fido.get()), nullptr);
  auto hudson = CreateMessageBase(context, HudsonId(1, "/tmp"));
  EXPECT_NE(dynamic_cast<hudson::HudsonMessageBase*>(hudson.get()), nullptr);
  auto squish = CreateMessageBase(context, msgbase::BaseId{'S', "/tmp/general"});
  EXPECT_NE(dynamic_cast<squish::SquishMessageBase*>(squish.get()), nullptr);
  auto jam = CreateMessageBase(context, msgbase::BaseId{'J', "/tmp/general"});
  EXPECT_NE(dynamic_cast<jam::JamMessageBase*>(jam.get()), nullptr);
  EXPECT_EQ(CreateMessageBase(context, msgbase::BaseId{'Q', "/tmp"}), nullptr);
  // A default-made identifier must carry a letter of no kind, so that an unset one yields no
  // object.
  EXPECT_EQ(CreateMessageBase(context, msgbase::BaseId{}), nullptr);
}

TEST(KindsTest, AHudsonIdentifierNamesItsBoardAndDirectory) {
  platform::LinuxFileSystem fs;
  const msgbase::BaseId id = HudsonId(7, "/bbs/msgbase");
  auto base = CreateMessageBase({fs}, id);
  ASSERT_NE(base, nullptr);
  // The object learns its board and directory only here, from the location "007/bbs/msgbase".
  base->SetMsgPath(id.location);
  auto* hudson = dynamic_cast<hudson::HudsonMessageBase*>(base.get());
  ASSERT_NE(hudson, nullptr);
  EXPECT_EQ(hudson->Board(), 7);
  // The closing backslash is added even to a path written with forward slashes.
  EXPECT_EQ(hudson->Directory(), "/bbs/msgbase\\");
}

TEST(KindsTest, EachKindOnceByLetterAndBaseType) {
  for (const BaseKind& kind : Kinds()) {
    // Addresses are compared, not contents: a lookup returns the first matching row, so a letter
    // or BaseType used twice would give the earlier row's address for the later one.
    EXPECT_EQ(KindOfLetter(kind.letter), &kind) << kind.name;
    EXPECT_EQ(KindOfLetter(static_cast<char>(kind.letter - 'A' + 'a')), &kind) << kind.name;
    EXPECT_EQ(KindOfBaseType(kind.base_type), &kind) << kind.name;
    EXPECT_NE(kind.base_type, 0) << kind.name;  // 0 is an area without a base
  }
  EXPECT_EQ(KindOfBaseType(0), nullptr);
  EXPECT_EQ(KindOfBaseType(99), nullptr);
  EXPECT_EQ(KindOfLetter('Q'), nullptr);
  // These numbers are stored in the area records of VELTOR.DAT, so renumbering a row would turn
  // existing areas into another kind.
  EXPECT_EQ(KindOfBaseType(1)->name, "Fido");
  EXPECT_EQ(KindOfBaseType(2)->name, "Hudson");
  EXPECT_EQ(KindOfBaseType(4)->name, "Squish");
  EXPECT_EQ(KindOfBaseType(3)->name, "JAM");
  EXPECT_EQ(KindOfBaseType(3)->letter, 'J');
}

TEST(KindsTest, BaseIdentifiersParsedAndPrintedBack) {
  struct Case {
    const char* text;
    bool ok;
    char kind;
    const char* location;
  } cases[] = {
      {"FC:\\MSGS\\LOCAL\\", true, 'F', "C:\\MSGS\\LOCAL\\"},
      {"f/bbs/msgs", true, 'F', "/bbs/msgs"},
      {"H003C:\\HUDSON\\", true, 'H', "003C:\\HUDSON\\"},
      {"h200/hmb", true, 'H', "200/hmb"},
      {"SC:\\ZUP\\SQ\\GENERAL", true, 'S', "C:\\ZUP\\SQ\\GENERAL"},
      {"s/bbs/sq/general", true, 'S', "/bbs/sq/general"},
      {"JC:\\ZUP\\JAM\\GENERAL", true, 'J', "C:\\ZUP\\JAM\\GENERAL"},
      {"H12", false, 0, ""},
      {"H1x3C:\\", false, 0, ""},
      {"H999C:\\", false, 0, ""},
      {"QC:\\", false, 0, ""},
      {"", false, 0, ""},
  };
  // The refused Hudson texts each fail differently: "12" is shorter than three digits, "1x3" has a
  // non-digit, and 999 is above 255.
  for (const Case& c : cases) {
    msgbase::BaseId id;
    ASSERT_EQ(ParseBaseId(c.text, &id), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(id.kind, c.kind) << c.text;
    EXPECT_EQ(id.location, c.location) << c.text;
    // The identifiers are compared rather than the texts, because "f/bbs/msgs" is printed back
    // with the table's capital F.
    msgbase::BaseId again;
    ASSERT_TRUE(ParseBaseId(id.Text(), &again));
    EXPECT_EQ(again, id) << c.text;
  }
  EXPECT_EQ(HudsonId(7, "D:\\H\\").Text(), "H007D:\\H\\");
  EXPECT_EQ(FidoId("C:\\A\\").Text(), "FC:\\A\\");
}

// The base a reader hands to the composer: the area's kind, its location in
// capitals, a Hudson board first.
TEST(KindsTest, TheBaseOfAnArea) {
  data::AreaRecord area;
  area.Path = "c:\\zup\\msgs";
  // Board stays 12 for the whole test, yet only the Hudson text shows it, as "012"; the other
  // kinds take the path alone.
  area.Board = 12;
  msgbase::BaseId id;
  area.BaseType = 1;
  ASSERT_TRUE(AreaBaseId(area, &id));
  EXPECT_EQ(id.Text(), "FC:\\ZUP\\MSGS");
  area.BaseType = 2;
  ASSERT_TRUE(AreaBaseId(area, &id));
  EXPECT_EQ(id.Text(), "H012C:\\ZUP\\MSGS");
  area.BaseType = 4;  // a Squish base's path and name
  area.Path = "c:\\zup\\sq\\general";
  ASSERT_TRUE(AreaBaseId(area, &id));
  EXPECT_EQ(id.Text(), "SC:\\ZUP\\SQ\\GENERAL");
  area.BaseType = 3;
  area.Path = "c:\\zup\\jam\\general";
  ASSERT_TRUE(AreaBaseId(area, &id));
  EXPECT_EQ(id.Text(), "JC:\\ZUP\\JAM\\GENERAL");
  for (uint8_t type : {0, 9}) {
    area.BaseType = type;
    EXPECT_FALSE(AreaBaseId(area, &id)) << int(type);
  }
}

// Where the reader checks an area's free space: a Fido area's path is its
// folder; a JAM or Squish area's is the base's path and name, whose folder
// holds its files.
TEST(KindsTest, TheFolderWhoseDriveSpaceTheReaderChecks) {
  const BaseKind* fido = KindOfLetter('F');
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->space_path, nullptr);
  // The separator stays on the folder, so "/general" gives the root and not an empty text; a bare
  // name has no folder and gives an empty one.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\ZUP\\JAM\\GENERAL", "C:\\ZUP\\JAM\\"},
      {"/bbs/sq/general", "/bbs/sq/"},
      {"C:GENERAL", "C:"},
      {"general", ""},
      {"/general", "/"},
  };
  for (char letter : {'J', 'S'}) {
    const BaseKind* kind = KindOfLetter(letter);
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(kind->space_path, nullptr) << letter;
    for (const auto& [path, folder] : cases) EXPECT_EQ(kind->space_path(path), folder) << path;
  }
}

}  // namespace
}  // namespace bases
