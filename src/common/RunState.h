#pragma once
// The main window's run-time state that the subsystems read and set. One
// name per thing: where other texts name the same state differently, the
// other name is given in the comment.
#include <QString>

namespace qr {

struct DeferredRequests {
    bool MenuToggleRequest = false;
    bool PanelSwitchRequest = false;
    bool InfoBoxRequest = false;
    bool PopUpRequest = false;
    bool StartupLoginRequest = false;
};

struct RunState {
    QString OperatorName = QStringLiteral("anonymous");
    QString ProgramFolder;          // with trailing separator; the current folder
    int PanelBusy = 0;              // 1 while the shell rebuilds or stops (Tag of Panel1)
    bool PanelReady = false;        // the rebuilt dashboard may replace the cover snapshot
    bool DesignMode = false;        // the editor is open; also the refresh's busy mark
    bool SuppressEditorScroll = false;
    bool LoadingEditor = false;
    bool RuntimeHalted = false;     // refresh, counter timers and main tick do nothing
    bool StartupWaiting = false;    // the start-up waits for the configuration file another program holds
    bool ChartFeedReady = false;    // ChartPlotEnabled: strip charts take points
    bool SafeMode = false;          // run-time copy of TagInit.LastKnownError
    bool HistoryServerReady = false; // HistoryEnabled: the start-up's probe succeeded
    qint64 RenderDuration = 0;      // ms of the last dashboard build
    int CurrentPanelID = 0;
    QString CurrentPanelTitle;      // ExportTitle: also written by a pop-up window's build
    int EventRowCount = 0;
    int RestRepostCounter = 0;
    QString WriteTargetName;        // DeviceWriteName
    int NextPopUpPanel = 0;
    DeferredRequests requests;
};

} // namespace qr
