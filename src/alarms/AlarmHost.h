#pragma once
// What the alarm scan and the acknowledge work on: the registry's alarm
// points and values, the configuration database's TagVariable rows, the
// history flag, the banner with its scrolling text, the wave player and the
// siren. The main window fills one; tests fill their own.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace qr {

class AlarmBanner;
class AlarmStateWriter;
class ScrollText;
class SirenPort;
class VariableRegistry;
class WavePlayer;

struct AlarmHost {
    VariableRegistry* registry = nullptr;
    QString configConnection;             // the configuration database (TagVariable, CekAlarm)
    // Stores the scan's states off the main thread; without one (a host of
    // its own in a test) a pass stores them itself before it returns.
    AlarmStateWriter* stateWriter = nullptr;
    // The history is in use (HistoryEnabled, or logged variables whose
    // server was down at start-up): alarm rows are queued only while it is.
    std::function<bool()> historyEnabled;
    AlarmBanner* banner = nullptr;        // PanAlarm
    ScrollText* ticker = nullptr;         // VrScrollText1
    std::function<bool()> showNewsTicker; // TagInitFlags.ShowNewsTicker
    WavePlayer* wave = nullptr;           // abcWaveFile1
    SirenPort* siren = nullptr;           // ComPort

    QSqlDatabase config() const { return QSqlDatabase::database(configConnection, false); }
    bool history() const { return historyEnabled && historyEnabled(); }

    // Colours the banner (red with yellow text, or lime with black text) and
    // shows the current time "dd-mmm-yyyy hh:nn:ss", two blanks and the
    // message, in the scrolling text when asked to and the news ticker is
    // on, else as the banner's caption.
    void showLine(bool red, const QString& message, bool viaTicker) const;
    // Lime with black text and an empty caption.
    void clearBanner() const;
};

// "Cannot Open Alarm Port, Please Cek Your Alarm Comunication.."
void alarmPortErrorBox();
// Sends the siren's off text and closes its port; the box above when that fails.
void closeSiren(const AlarmHost& host);

} // namespace qr
