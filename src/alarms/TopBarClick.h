#pragma once
// A click on the top bar toggles the alarm log window: an open one is closed
// and freed; otherwise, when the history server was reachable at start, a
// new one is opened. Nothing happens while the editor is open.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qr {

class AlarmLogToggle {
public:
    std::function<bool()> editorOpen;
    std::function<bool()> historyReady;         // HistoryEnabled
    std::function<QWidget*()> openAlarmLogWindow; // TForm20; nullptr while it is not built

    void TopBarClick();
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

} // namespace qr
