// Mean of the last N samples of a measurement, kept with a running sum so that
// adding a sample and reading the mean cost constant time.
#pragma once

#include <deque>

class MoveAvg {
 public:
  MoveAvg() : MoveAvg(2) {}
  explicit MoveAvg(unsigned int capacity) : maxSampleNB(capacity) {}
  MoveAvg(const MoveAvg&) = delete;
  MoveAvg& operator=(const MoveAvg&) = delete;

  void addSample(double value);
  double getCurrentMean() const;
  double getLastSample() const;
  int getSampleNB() const;

 private:
  std::deque<double> samples;  // oldest at the front
  unsigned int maxSampleNB;
  // Maintained incrementally, never recomputed: it carries the rounding of every
  // addition and subtraction since construction.
  double sampleSum = 0.0;
};
