/*
 * Checks a moving-average meter: it holds at most its capacity of samples, two by default and none
 * at capacity zero, reads 0 for its mean and last sample while empty, and drops the oldest sample
 * first once full.
 */
#include "MoveAvg.h"

#include <gtest/gtest.h>

TEST(MoveAvg, NewMeter_IsEmpty) {
  MoveAvg meter(64);
  EXPECT_EQ(meter.getSampleNB(), 0);
  EXPECT_EQ(meter.getCurrentMean(), 0.0);
  EXPECT_EQ(meter.getLastSample(), 0.0);
}

TEST(MoveAvg, Capacity64_KeepsTheLast64) {
  MoveAvg meter(64);
  // 65 samples into 64 slots drop the 1, leaving 2..65 with mean (2 + 65) / 2 = 33.5.
  for (int i = 1; i <= 65; ++i) meter.addSample(i);
  EXPECT_EQ(meter.getSampleNB(), 64);
  EXPECT_DOUBLE_EQ(meter.getCurrentMean(), 33.5);
  EXPECT_EQ(meter.getLastSample(), 65.0);
}

TEST(MoveAvg, CapacityZero_StaysEmpty) {
  MoveAvg meter(0);
  meter.addSample(5.0);
  meter.addSample(7.0);
  EXPECT_EQ(meter.getSampleNB(), 0);
  EXPECT_EQ(meter.getCurrentMean(), 0.0);
  EXPECT_EQ(meter.getLastSample(), 0.0);
}

TEST(MoveAvg, DefaultCapacityIsTwo) {
  MoveAvg meter;
  for (double v : {1.0, 2.0, 3.0}) meter.addSample(v);
  EXPECT_EQ(meter.getSampleNB(), 2);
  EXPECT_DOUBLE_EQ(meter.getCurrentMean(), 2.5);
  EXPECT_EQ(meter.getLastSample(), 3.0);
}

// The sum is kept incrementally, (old sum + new) - oldest, never recomputed: a huge
// sample that has left the window leaves its rounding behind.
TEST(MoveAvg, RunningSum_CarriesRounding) {
  MoveAvg meter(1);
  meter.addSample(1e20);
  meter.addSample(1.0);
  EXPECT_EQ(meter.getSampleNB(), 1);
  EXPECT_EQ(meter.getLastSample(), 1.0);
  // 1e20 + 1.0 rounds to 1e20 in a double, so the sum minus 1e20 is 0, not the 1.0 just added.
  EXPECT_EQ(meter.getCurrentMean(), (1e20 + 1.0) - 1e20);
}
