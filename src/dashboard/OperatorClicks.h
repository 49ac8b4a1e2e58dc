#pragma once
// The operator's presses on the dashboard while it runs. A left press on a
// label, picture or value box arrives as a drag start; the handlers cancel
// it, note the widget in a carrier and carry the click out 30 ms later from
// a one-shot timer: a label or picture follows its link or toggles the
// variable it names, a value box opens its value-entry dialog beside the box.
// The right click asks for the widget's pop-up window; the choosing inputs
// store the operator's choice. With the editor open the presses go to the
// handlers that were there before (the layout drag).
//
// A pop-up panel window (HostRole::PopUp) acts on the press at once, has no
// right-click pop-ups, and reads links its own way: its labels know only
// ">:" (anything else names the variable to toggle), its pictures "@:" and
// ">:", and ">:" opens a further pop-up without waiting, for any panel but
// the window's own.
#include "dashboard/PopUpRequest.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDateTimeEdit;
class QListWidget;
class QWidget;

namespace qr {

class PanelHost;
class ToggleWrites;
class WritePaths;

// What the window around the dashboard supplies to the clicks. Each may be
// empty: then that window or question does not exist and nothing happens.
struct ClickWindows {
    std::function<bool()> lockPanel;  // TagInit's LockPanel
    // The operator login with its messages; true when it succeeded and the
    // entered user is now the operator.
    std::function<bool()> login;
    std::function<void(const PopUpRequestGeometry&)> showPopUpPanel; // TForm18, modal
    std::function<void()> showChartWindow;                           // TForm28, modal
    std::function<void()> openDataLog;                               // the data-log viewer
    std::function<void()> openAlarmLog;                              // the alarm log window
    std::function<void()> quit;                                      // the quit command, confirmed
    // The right click's request: the main tick opens the window later.
    std::function<void(const PopUpRequestGeometry&)> requestPopUp;
    std::function<int()> notebookWidth; // the left notebook's width (0 unless the side menu is open)
    // "Set As Default Value For This Tag": the variable post of the value as
    // the variable's default (name, value).
    std::function<void(const QString& name, const QString& value)> saveDefaultValue;
    QWidget* centreOn = nullptr;        // the main window
    // The main window's host, whose panel a panel link switches; none: the
    // host the click came from (the main window itself).
    PanelHost* mainHost = nullptr;
};

// Where a value box's dialog goes: none means centred on the main window.
// box: the box's left, top, width and height on the dashboard; notebook: the
// left notebook's width; dialog: the dialog's width and height; limit: the
// dashboard's width less 436 and height less 357.
std::optional<QPoint> valueDialogPlace(const QRect& box, int notebook, QSize dialog, QPoint limit);

class OperatorClicks : public QObject {
    Q_OBJECT
public:
    static constexpr int ClickDelayMs = 30;
    static inline const QString ChartMarker = QStringLiteral("chart");

    OperatorClicks(PanelHost& host, WritePaths& writes, std::shared_ptr<ToggleWrites> toggles, ClickWindows windows);

    // Hangs the handlers on the host, keeping the layout handlers for the editor.
    static std::shared_ptr<OperatorClicks> install(PanelHost& host, WritePaths& writes,
                                                   std::shared_ptr<ToggleWrites> toggles, ClickWindows windows);

    // --- the carriers (Label204, Label205, Label206) ---
    int Label204Tag = 0; // the pressed TagLabel row's ID
    int Label205Tag = 0; // the pressed TagImages row's ID
    struct ValueBoxCarrier {
        int Left = 0, Top = 0, Width = 0, Tag = 0; // Tag: the box's height
        QString Hint;    // the box's name, "ItemTagData" + ID
        QString Caption; // the text shown in the box
    } Label206;
    QTimer TmClick, ImClick, EdClick;

    // Run-time branches of the start-drag handlers.
    void Label71StartDrag(QWidget* label);
    void Image1StartDrag(QWidget* picture);
    void eSlaveIDStartDrag(QWidget* box);

    void Label204Click(); // label click
    void Label205Click(); // picture click
    void Label206Click(); // value-box click

    void PopupMenu1Popup(QWidget* sender);

    void dbcChange(QComboBox* combo);
    void lboxChange(QListWidget* list);
    void DateTimePickerEx1Change(QDateTimeEdit* picker);

private:
    struct LinkRow;
    enum class EndStep { Run, Skip };
    EndStep followLink(const LinkRow& row, bool picture);
    void panelLink(const QString& target, bool malformed);
    EndStep popUpLink(const LinkRow& row, bool withLogin);
    void storeChoice(const QString& name, const QString& value);
    static void endStep();

    PanelHost& m_host;
    WritePaths& m_writes;
    std::shared_ptr<ToggleWrites> m_toggles;
    ClickWindows m_windows;
};

} // namespace qr
