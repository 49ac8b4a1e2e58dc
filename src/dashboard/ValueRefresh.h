#pragma once
// The value refresh: every 100 ms one pass carries the current values of the
// bound variables into the widgets of the host's panel, and reveals a panel
// that was rebuilt behind the snapshot. A pass only writes widgets, and only
// what differs from what they show.
#include <QString>

namespace qr {

class PanelHost;

// One pass (the OnTimer handler of the refresh timer TimerShowVal).
void TimerShowValTimer(PanelHost& host);

// A value text as the number class reads it: optional leading blanks, an
// optional sign, digits with an optional "." and fraction, an optional
// exponent, nothing after it. Any other text, the empty one included, is 0.
double refreshNumber(const QString& v);

// x rounded to a whole number as the mask "#0" rounds it (halves away from
// zero), limited to the 32-bit range that gauge positions and strip-chart
// samples hold.
int refreshWholeNumber(double x);

} // namespace qr
