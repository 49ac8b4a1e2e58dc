#pragma once
// A new strip-chart channel starts with the variable's newest history rows,
// so a freshly shown panel has a trace instead of an empty chart.
#include "common/HistoryServerSettings.h"

#include <QString>
#include <functional>

class QWidget;

namespace qr {

class PanelHost;
class StripChart;
struct ItemRow;

// The history connection of the strip charts.
inline const QString ChartConnection = QStringLiteral("MyChart");

// When the history is asked: the main window only while the start-up found
// the history server ready; a pop-up window whenever variables are logged.
enum class PrefillGate { LoggedAndReady, Logged };

// Fills the channel from the newest 1,000 taglog rows of the item's
// variable, oldest first, each value rounded to a whole number. Without a
// logged variable (or, with LoggedAndReady, a ready history server) the
// channel gets one point 0. A history server that cannot be reached or read
// leaves the channel empty with one file-log line and gives false; the build
// goes on. The build waits on one bounded connection attempt at most, and
// not at all while the server is known to be down (HistoryConnection).
bool prefillChartChannel(PanelHost& host, StripChart* scope, int channel, const ItemRow& row,
                         const HistoryServerSettings& settings, PrefillGate gate = PrefillGate::LoggedAndReady);

// Plugs the pre-fill into the host's build; settings are read at each build.
// failed, when given, hears of each chart left without its history.
void installChartPrefill(PanelHost& host, const HistoryServerSettings& settings,
                         PrefillGate gate = PrefillGate::LoggedAndReady,
                         std::function<void(const ItemRow& row)> failed = {});

} // namespace qr
