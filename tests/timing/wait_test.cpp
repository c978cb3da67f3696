#include "timing/wait.h"

#include <gtest/gtest.h>

#include "support/fake_pc.h"

TEST(Wait, SleepsToADeadlineMsAhead) {
  FakePc pc;
  const int64_t start_ns = pc.clock.NowNs();
  WaitMs(0);
  EXPECT_EQ(pc.clock.Sleeps(), 0u);
  EXPECT_EQ(pc.clock.NowNs(), start_ns);
  WaitMs(31);
  EXPECT_EQ(pc.clock.Sleeps(), 1u);
  EXPECT_EQ(pc.clock.NowNs(), start_ns + 31'000'000);
  WaitMs(62);
  EXPECT_EQ(pc.clock.NowNs(), start_ns + 93'000'000);
  // The longest wait there is, and a late wake-up, which the wait does not make up for.
  pc.clock.oversleep_ns = 2'000'000;
  WaitMs(65535);
  EXPECT_EQ(pc.clock.NowNs(), start_ns + 93'000'000 + 65'535'000'000 + 2'000'000);
}
