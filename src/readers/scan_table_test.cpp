#include "readers/scan_table.h"

#include <gtest/gtest.h>

#include "fixtures/hudson_bbs.h"

namespace readers {
namespace {

// The scan commands go through the Hudson bases first, when VELTOR.CFG lists
// any (the count the menu read), then through the Fido areas of VELTOR.DAT.
TEST(ScanTableTest, TheHudsonBasesWhenListedThenTheFidoAreas) {
  for (int count : {0, 1, -1}) {
    SCOPED_TRACE(count);
    fixtures::HudsonBbs t;
    t.Start();
    t.AddBase("b", {fixtures::HudsonMsg{}});
    t.WriteConfig();
    t.h_.v.setup.hudson_base_count = static_cast<int16_t>(count);
    t.h_.line.Keys("n");
    auto out = t.h_.Run([&] { run_scans(t.h_.v, ScanKind::kQuick); });
    EXPECT_EQ(out.code, -1);
    const size_t hudson = out.text.find("Quick New Message Scanning Hudson Style Message bases.");
    const size_t fido = out.text.find("Quick New Message Scanning Fido Style Message bases.");
    ASSERT_NE(fido, std::string::npos);
    EXPECT_EQ(hudson != std::string::npos, count > 0);
    if (count > 0) {
      EXPECT_LT(hudson, fido);
    }
    EXPECT_EQ(t.h_.line.exhausted(), count > 0);  // the Hudson base's last-read question
  }
}

}  // namespace
}  // namespace readers
