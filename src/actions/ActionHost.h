#pragma once
// What the action stage of one window works with: the registry and a parser,
// the window's components and dashboard, the write paths, the event sound
// player, the notice marker, and the window's answers to links, the data-log
// viewer, the alarm acknowledge, the quit question, REST grid polls and the
// templated web view. A hook left empty does nothing.
#include "dashboard/WidgetBinding.h"

#include <QString>
#include <functional>
#include <unordered_map>

class QObject;
class QScrollArea;

namespace qr {
class ComponentList;
class ConfigWriteQueue;
class TLineParser;
class VariableRegistry;
class WavePlayer;
class WritePaths;
} // namespace qr

namespace qr::actions {

// The outbox throttle an action's row was last given this run, by ActionID.
// Shared by every window's stage and by the panel loads that rearm it: a row
// read while its write still waits for a held file is older than this.
struct MailThrottle {
    bool IsSend = false;
    qint64 LastSent = 0;
};
using MailThrottles = std::unordered_map<int, MailThrottle>;

// Where one window's actions differ from the main window's. The defaults are
// the main window's; popUpWindow() gives a pop-up window's.
struct ActionRules {
    bool closeAction = false;       // an action named "CLOSE" asks to close the window after the pass
    bool links = true;              // "@:" panel links, "DATALOG", "STOP ALARM"
    bool openPopUps = true;         // ">:" opens a pop-up window
    bool webViews = true;           // picture rows with "://" navigate the web view (else they are pictures)
    bool scrollOffsets = true;      // a picture's new place is taken relative to the dashboard's scroll
    bool captionAlwaysSet = false;  // a label gets NewTagCaption even when it equals TagCaption
    bool releaseOwnCaptionsOnly = false; // a release restores only labels still showing NewTagCaption
    bool emptyTextClears = false;   // an empty NewDataValue on an "ASCII Strings" variable empties it (no log row)
    bool topicListPublish = false;  // a program variable publishes to its TopicNameList topic (else its MQTTTopics row's)
    int programDelayMs = 0;         // a program action's program starts this much after the pass
    bool ownIndexes = false;        // widget and variable indexes are found in memory, not read from the rows

    static ActionRules popUpWindow()
    {
        ActionRules r;
        r.closeAction = true;
        r.links = false;
        r.openPopUps = false;
        r.webViews = false;
        r.scrollOffsets = false;
        r.captionAlwaysSet = true;
        r.releaseOwnCaptionsOnly = true;
        r.emptyTextClears = true;
        r.topicListPublish = true;
        r.programDelayMs = 100;
        r.ownIndexes = true;
        return r;
    }
};

struct ActionHost {
    ActionRules rules;
    VariableRegistry* registry = nullptr;
    TLineParser* parser = nullptr;        // used only inside the engine's pass
    QString configConnection;
    ComponentList* components = nullptr;  // NodeID indexes into it
    QScrollArea* dashboard = nullptr;     // DashboardPanel
    QObject* owner = nullptr;             // the widgets' ancestor actions may touch (else dashboard)
    WritePaths* writes = nullptr;
    // the rows an event's actions store (outbox, throttle, program latch), off
    // the main thread; shared by the windows so they stay in order. None: the
    // stage keeps a queue of its own.
    ConfigWriteQueue* rowWrites = nullptr;
    // the throttles stored through rowWrites; none: the stage keeps its own
    MailThrottles* throttles = nullptr;
    WavePlayer* eventSound = nullptr;     // the second wave player
    int* noticeMarker = nullptr;          // the notice component's Tag
    WidgetBindings* bindings = nullptr;   // the value refresh's records ("@=" re-binds labels)

    std::function<QString()> currentPanelName;
    std::function<bool(const QString& name)> panelExists;   // another panel of the panel list
    // a switch served after the pass; eventId: the event whose action asked
    std::function<void(const QString& name, int eventId)> switchPanel;
    std::function<void(const QString& popUpName)> openPopUp;
    std::function<void()> openDataLog;
    std::function<void()> acknowledgeAlarms;
    std::function<void()> confirmQuit;
    std::function<void(const QString& gridName)> startRestGrid;
    std::function<void(const QString& url)> navigateWebView;
};

} // namespace qr::actions
