#pragma once
// What the action stage of one window works with: the registry and a parser,
// the window's components and dashboard, the write paths, the event sound
// player, the notice marker, and the window's answers to links, the data-log
// viewer, the alarm acknowledge, the quit question, REST grid polls and the
// templated web view. A hook left empty does nothing.
#include "dashboard/WidgetBinding.h"

#include <QString>
#include <functional>

class QObject;
class QScrollArea;

namespace qr {
class ComponentList;
class TLineParser;
class VariableRegistry;
class WavePlayer;
class WritePaths;
} // namespace qr

namespace qr::actions {

struct ActionHost {
    VariableRegistry* registry = nullptr;
    TLineParser* parser = nullptr;        // used only inside the engine's pass
    QString configConnection;
    ComponentList* components = nullptr;  // NodeID indexes into it
    QScrollArea* dashboard = nullptr;     // DashboardPanel
    WritePaths* writes = nullptr;
    WavePlayer* eventSound = nullptr;     // the second wave player
    int* noticeMarker = nullptr;          // the notice component's Tag
    WidgetBindings* bindings = nullptr;   // the value refresh's records ("@=" re-binds labels)

    std::function<QString()> currentPanelName;
    std::function<bool(const QString& name)> panelExists;   // another panel of the panel list
    std::function<void(const QString& name)> switchPanel;   // a request served by the main tick
    std::function<void(const QString& popUpName)> openPopUp;
    std::function<void()> openDataLog;
    std::function<void()> acknowledgeAlarms;
    std::function<void()> confirmQuit;
    std::function<void(const QString& gridName)> startRestGrid;
    std::function<void(const QString& url)> navigateWebView;
};

} // namespace qr::actions
