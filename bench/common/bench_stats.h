#pragma once
// The benchmarks' summaries of repeated timings.
#include <algorithm>
#include <cstddef>
#include <vector>

// The value at fraction q of the sorted timings (the nearest one).
inline double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}
inline double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }
// The quiet rounds' figure: what a run reads when the machine leaves it alone.
inline double LowerQuartile(const std::vector<double>& values) { return Quantile(values, 0.25); }
