#pragma once
// Curves as polylines, thinned before stroking: the stroker's cost grows with
// the vertices, and a 1601-point trace has several per pixel column.

#include <QPainter>
#include <QPointF>
#include <cstddef>
#include <vector>

namespace quorlin::plot {

enum class Thinning {
  kPerColumn,  // x ascending: first, lowest, highest and last point of each pixel column
  kNearby,     // any curve: drops points within half a pixel of the last one kept
};

// Replaces out with the thinned points[start, end).
void Thin(const QPointF* points, std::size_t start, std::size_t end, Thinning how, std::vector<QPointF>& out);

// Draws points[0, n) as polylines, broken where a point is NaN or, for a
// wrapped phase, where neighbours lie more than breakJump apart. scratch
// holds the thinned points.
void DrawBroken(QPainter& painter, const QPointF* points, std::size_t n, double breakJump, Thinning how,
                std::vector<QPointF>& scratch);

}  // namespace quorlin::plot
