// TimeSpan: operations on sorted lists of (start, end) spans of song time.
#pragma once

#include <utility>
#include <vector>

// Appends to out the spans where a and b overlap, in order.
void IntersectTimeSpans(const std::vector<std::pair<float, float>>& a,
                        const std::vector<std::pair<float, float>>& b,
                        std::vector<std::pair<float, float>>& out);
