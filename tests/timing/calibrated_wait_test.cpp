#include "timing/calibrated_wait.h"

#include <gtest/gtest.h>

#include "support/fake_pc.h"

TEST(CalibratedWait, MeasuresPassesPerTickOver55Ms) {
  FakePc pc(0, 55'000);
  CalibrateTiming();
  // One pass per tick read; the pass that sees the new tick is not counted.
  EXPECT_EQ(LoopsPerMs, 999u);
  FakePc fast(0, 5'500'000);
  CalibrateTiming();
  EXPECT_GT(LoopsPerMs, 65535u);  // no 16-bit overflow on a fast processor
}

TEST(CalibratedWait, WaitMakesMsTimesLoopsPerMsPasses) {
  FakePc pc(123);
  WaitMs(0);
  EXPECT_EQ(pc.zero_byte.Reads(), 0u);
  WaitMs(31);
  uint64_t slot = pc.zero_byte.Reads();
  EXPECT_NEAR(static_cast<double>(slot), 31.0 * 123, 1.0);
  WaitMs(62);
  EXPECT_NEAR(static_cast<double>(pc.zero_byte.Reads() - slot), 2.0 * slot, 1.0);
}
