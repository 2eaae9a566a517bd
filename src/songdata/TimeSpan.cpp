// TimeSpan: the two lists walked together.
#include "songdata/TimeSpan.h"

#include <algorithm>

void IntersectTimeSpans(const std::vector<std::pair<float, float>>& a,
                        const std::vector<std::pair<float, float>>& b,
                        std::vector<std::pair<float, float>>& out) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    float start = std::max(a[i].first, b[j].first);
    float end = std::min(a[i].second, b[j].second);
    if (start < end) out.push_back({start, end});
    // Each list whose span ends by then moves on; a span holding NaN moves both on.
    bool nextA = a[i].second <= end, nextB = b[j].second <= end;
    if (!nextA && !nextB) nextA = nextB = true;
    if (nextA) i++;
    if (nextB) j++;
  }
}
