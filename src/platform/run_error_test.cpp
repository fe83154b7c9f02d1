/*
 * Checks that a raised failure and a plain end both arrive as a thrown ProgramEnd with the right
 * code, flag and address. The expected addresses are worked out from the load address that dladdr
 * reports for a function in this same binary.
 */
#include "platform/run_error.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

uintptr_t LoadAddress() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadAddress), &info) == 0) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// Kept out of line so that the return address RunError records lies in this function's own code,
// not in the test body.
__attribute__((noinline)) void FailHere() { RunError(201); }

TEST(RunErrorTest, CarriesTheNumberAndTheSiteRelativeToTheLoadAddress) {
  uintptr_t base = LoadAddress();
  ASSERT_NE(base, 0u);
  uintptr_t fn = reinterpret_cast<uintptr_t>(&FailHere);
  try {
    FailHere();
    FAIL() << "RunError returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 201);
    EXPECT_TRUE(end.failure);
    uintptr_t site = (static_cast<uintptr_t>(end.segment) << 16) | end.offset;
    uintptr_t expected = fn - base;
    // The return address lies inside FailHere, just after its call.
    EXPECT_GT(site, expected & 0xFFFFFFFFu);
    // The recorded site holds only 32 bits, so the function's start is masked to match; the call
    // must return within 256 bytes of it.
    EXPECT_LT(site, (expected & 0xFFFFFFFFu) + 256);
  }
}

TEST(RunErrorTest, AddressIsSplitIntoSegmentAndOffset) {
  uintptr_t base = LoadAddress();
  uintptr_t site = reinterpret_cast<uintptr_t>(&LoadAddress);
  uint16_t seg = 0, ofs = 0;
  FailureAddress(site, &seg, &ofs);
  uintptr_t rel = site - base;
  EXPECT_EQ(seg, static_cast<uint16_t>(rel >> 16));
  EXPECT_EQ(ofs, static_cast<uint16_t>(rel));
  try {
    RunErrorAt(100, site);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 100);
    EXPECT_TRUE(end.failure);
    EXPECT_EQ(end.segment, seg);
    EXPECT_EQ(end.offset, ofs);
  }
}

TEST(RunErrorTest, EndProgramIsNoFailure) {
  try {
    EndProgram(7);
    FAIL() << "EndProgram returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 7);
    EXPECT_FALSE(end.failure);
    EXPECT_EQ(end.segment, 0);
    EXPECT_EQ(end.offset, 0);
  }
}

}  // namespace
}  // namespace platform
