/*
 * Cuts a curve into unbroken runs and strokes each as one polyline. DrawBroken walks the points,
 * hands each run of two or more to Thin, and draws what Thin leaves in scratch, which is refilled
 * for the next run.
 */
#include "plot/polyline.h"

#include <algorithm>
#include <cmath>

namespace quorlin::plot {

void Thin(const QPointF* points, std::size_t start, std::size_t end, Thinning how, std::vector<QPointF>& out) {
  out.clear();
  if (how == Thinning::kNearby) {
    for (std::size_t i = start; i < end; ++i) {
      // The first and last points are kept however close they lie, so the thinned curve still
      // reaches both ends.
      if (!out.empty() && i + 1 < end) {
        const QPointF d = points[i] - out.back();
        if (d.x() * d.x() + d.y() * d.y() < 0.25) continue;
      }
      out.push_back(points[i]);
    }
    return;
  }
  std::size_t i = start;
  while (i < end) {
    const double column = std::floor(points[i].x());
    std::size_t lo = i;
    std::size_t hi = i;
    std::size_t j = i + 1;
    for (; j < end && std::floor(points[j].x()) == column; ++j) {
      if (points[j].y() < points[lo].y()) lo = j;
      if (points[j].y() > points[hi].y()) hi = j;
    }
    // In the order they come, so the curve's shape inside the column stays.
    std::size_t keep[4] = {i, std::min(lo, hi), std::max(lo, hi), j - 1};
    for (std::size_t k = 0; k < 4; ++k) {
      // The four indices ascend, so repeats are neighbours: heights 5, 2, 9, 4 keep all four
      // points, a lone point is kept once.
      if (k > 0 && keep[k] == keep[k - 1]) continue;
      out.push_back(points[keep[k]]);
    }
    i = j;
  }
}

void DrawBroken(QPainter& painter, const QPointF* points, std::size_t n, double breakJump, Thinning how,
                std::vector<QPointF>& scratch) {
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start + 1) {
      Thin(points, start, end, how, scratch);
      painter.drawPolyline(scratch.data(), static_cast<int>(scratch.size()));
    } else if (end == start + 1) {
      // A polyline of one vertex would show nothing, so a lone point becomes a dot.
      painter.drawPoint(points[start]);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(points[i].y()) || std::isnan(points[i].x())) {
      flush(i);
      // Starts past the NaN, so the next point is not compared with it.
      start = i + 1;
    } else if (i > start && std::fabs(points[i].y() - points[i - 1].y()) > breakJump) {
      flush(i);
      start = i;
    }
  }
  flush(n);
}

}  // namespace quorlin::plot
