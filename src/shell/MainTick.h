#pragma once
// The main window's 80 ms tick: gated while the shell is busy, halted or the
// editor is open; shows a recorded error once, then clears the record;
// otherwise keeps the last-alarm table fresh, warns while the PC is offline
// and carries out at most one of the deferred requests per tick, in the
// order MenuToggleRequest, PanelSwitchRequest, InfoBoxRequest, PopUpRequest,
// StartupLoginRequest.
#include "dashboard/PopUpRequest.h"
#include "shell/LoginDialog.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

namespace qr {

class Shell;

// What the panel information window shows.
struct PanelInfoText {
    QString mNamePanel, mCreateDate, mLastModified, mTotalText, mTotalItemTag, mTotalImages, mRenderProcess;
    QPoint at;                 // top left on the screen
    bool buttonFaceColour = false; // the dashboard is white
};

// The windows and outside questions of the tick. The shell installs the
// program's windows; tests replace them.
struct TickWindows {
    std::function<bool()> online;                          // the platform's connected state
    std::function<void()> showAboutBox;                    // TForm30, not modal
    std::function<void(const PanelInfoText&)> showPanelInfo; // TForm19, not modal
    std::function<void()> closePanelInfo;                  // frees the open "Form19"
    std::function<void(const PopUpRequestGeometry&, bool centred)> showPopUpPanel; // TForm18, modal
    std::function<void(const PopUpRequestGeometry&)> showPopUpWindow; // TForm18, not modal (event actions)
    std::function<void()> showChartWindow;                 // TForm28, modal
    std::function<std::optional<LoginAnswer>()> askLogin;  // TForm27, modal; none when cancelled
    std::function<void()> endProgram;
    // The history table "lastalarm" (MyLastAlarm): open raises on a database error.
    std::function<bool()> lastAlarmIsOpen;
    std::function<void()> openLastAlarm;
    std::function<void()> refreshLastAlarm;
    std::function<void()> closeLastAlarm;
};

void TimeEventTimer(Shell& shell);

// The program's windows of the tick; the machine counts as online when the
// platform has no connected-state backend.
TickWindows programTickWindows(Shell& shell);

// "Edit Panel" of the panel information window: the clock label reads "I"
// again and the editor opens; until there is an editor only the window closes.
void infoWindowEditPanel(Shell& shell);

} // namespace qr
