/*
 * A dial's arc is first boxed together with its centre on the unit circle, and that box is then
 * scaled into the widget area, giving the centre and radius from which points and label spacing
 * follow. Positive angles turn clockwise because screen y grows downward.
 */
#include "widgets/DialGeometry.h"

#include <algorithm>
#include <cmath>

namespace qr {

namespace {
constexpr double Pi = 3.14159265358979323846;
}

QPointF polarPoint(const QPointF& centre, double radius, double degrees)
{
    const double a = degrees * Pi / 180.0;
    return QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
}

QRectF arcBounds(double a0, double a1)
{
    if (a1 < a0) std::swap(a0, a1);
    // Starting every edge at 0 keeps the centre (0, 0) inside the box.
    double left = 0, right = 0, top = 0, bottom = 0;
    auto take = [&](double deg) {
        const QPointF p = polarPoint(QPointF(0, 0), 1.0, deg);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    // A full turn passes every extreme, so the box is the whole unit square.
    if (a1 - a0 >= 360.0) return QRectF(-1, -1, 2, 2);
    take(a0);
    take(a1);
    // The extremes of the circle that the arc passes: multiples of 90 degrees.
    for (double q = std::ceil(a0 / 90.0) * 90.0; q <= a1; q += 90.0) take(q);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void fitDial(const QRectF& area, const QRectF& bounds, QPointF& centre, double& radius)
{
    const double bw = std::max(bounds.width(), 1e-6), bh = std::max(bounds.height(), 1e-6);
    // The smaller of the two fits is taken so the box fits both ways.
    radius = std::max(1.0, std::min(area.width() / bw, area.height() / bh));
    const double usedW = bw * radius, usedH = bh * radius;
    const double left = area.left() + (area.width() - usedW) / 2.0;
    const double top = area.top() + (area.height() - usedH) / 2.0;
    centre = QPointF(left - bounds.left() * radius, top - bounds.top() * radius);
}

int labelStride(double radius, double sweep, int intervals, double widest)
{
    if (intervals <= 0) return 1;
    const double gap = radius * std::abs(sweep) * Pi / 180.0 / intervals; // arc between neighbours
    if (gap <= 0) return intervals;
    // Four pixels of margin are added; e.g. a gap of 20 and widest 30 give ceil(34 / 20) = 2, so
    // every second label is drawn.
    const int stride = int(std::ceil((widest + 4.0) / gap));
    return std::clamp(stride, 1, intervals);
}

} // namespace qr
