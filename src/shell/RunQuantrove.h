#pragma once
// "Run Quantrove": leaves the editor and brings the runtime back on the
// panel that was edited (for a pop-up panel, on the panel it belongs to), so
// that every edit takes effect.
namespace qr {

class Shell;

// Button1Click. Any failure on the way still leaves a running, uncovered
// dashboard with its ticks started, shows the error and keeps quit possible.
void Button1Click(Shell& shell);

} // namespace qr
