// The median of the benchmarks' repeated measurements (bench/measure.cpp, bench/turns.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The middle one of an odd count, the mean of the middle two of an even one.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
