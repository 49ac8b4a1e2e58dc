#pragma once
// Placing round dials: a dial whose scale covers only part of the circle
// (a half dial, a panel meter) is fitted by the box around that part and its
// centre, so it fills the widget instead of leaving half of it empty.
// Angles are in degrees, clockwise from three o'clock (screen coordinates).
#include <QPointF>
#include <QRectF>

namespace qr {

// The box around the centre (0, 0) and the unit circle's arc from a0 to a1
// (either order; a sweep of 360 or more is the full circle).
QRectF arcBounds(double a0, double a1);

// Centre and radius that place a dial whose unit box is `bounds` as large as
// possible inside `area`, centred in it. The radius is never below 1.
void fitDial(const QRectF& area, const QRectF& bounds, QPointF& centre, double& radius);

// The point at `radius` from `centre` in direction `degrees`.
QPointF polarPoint(const QPointF& centre, double radius, double degrees);

// How many scale intervals apart labels must be so that labels `widest`
// pixels wide, standing at `radius` on a scale of `sweep` degrees cut into
// `intervals`, do not run into each other: 1 when every label fits.
int labelStride(double radius, double sweep, int intervals, double widest);

} // namespace qr
