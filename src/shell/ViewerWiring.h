#pragma once
// The history viewers on the main window: "View Log" opens "View Data Log".
namespace qr {

class MainWindow;
class Shell;
class TForm14;

void wireViewers(Shell& shell);

// "View Data Log" over the dashboard area, on the main window's history
// server. The one way in for the "View Log" button, the "DATALOG" link and
// the event actions. nullptr (no window) when the server cannot be opened.
TForm14* openDataLogViewer(MainWindow& w);

} // namespace qr
