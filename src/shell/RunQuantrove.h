#pragma once
// "Run Quantrove": leaves the editor and brings the runtime back on the
// panel that was edited (for a pop-up panel, on the panel it belongs to), so
// that every edit takes effect.
namespace qr {

class Shell;

// Button1Click. A step that fails is logged and the others run all the same,
// so everything the editor's entry halted comes back (links, broker, events,
// counters, REST polling, serial port, live inputs) on an uncovered
// dashboard; the first error is shown afterwards.
void Button1Click(Shell& shell);

} // namespace qr
