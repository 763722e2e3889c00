/*
 * Appends each sample to the deque and adds it to the running sum. Once the count passes
 * maxSampleNB, the oldest is subtracted and dropped.
 */
#include "MoveAvg.h"

void MoveAvg::addSample(double value) {
  samples.push_back(value);
  sampleSum = sampleSum + value;
  // With capacity 2, a third sample evicts the first. With capacity 0, every sample leaves at once
  // and the mean stays 0.
  if (samples.size() > maxSampleNB) {
    sampleSum = sampleSum - samples.front();
    samples.pop_front();
  }
}

double MoveAvg::getCurrentMean() const {
  if (samples.empty()) return 0.0;
  return sampleSum / static_cast<double>(samples.size());
}

double MoveAvg::getLastSample() const {
  return samples.empty() ? 0.0 : samples.back();
}

int MoveAvg::getSampleNB() const {
  return static_cast<int>(samples.size());
}
