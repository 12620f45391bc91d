#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Summaries of a benchmark's samples, as the tables print them. Every function takes at least
// one sample.
namespace KCBenchStatistics {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The nearest-rank percentile: the smallest sample with at least `percent` % of the samples at
// or below it.
inline double percentile(std::vector<double> values, double percent)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(percent / 100.0 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double maximum(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

} // namespace KCBenchStatistics
