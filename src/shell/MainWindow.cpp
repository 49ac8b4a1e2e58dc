/*
 * Builds the main window's controls by hand, lays them out from the notebook width and the
 * visibility of the top and bottom bars, and sends clicks, wheel turns and top-bar drags through
 * one event filter to the shell's handler functions, each run inside guarded. Every control is
 * registered in the component list in creation order, and other code stores those indexes. A close
 * can start from the quit button, from the window system or from closeWithoutQuestions. All three
 * end in endWindow, which runs only once and then emits closed.
 */
#include "shell/MainWindow.h"

#include "common/TColor.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "shell/EditPanel.h"
#include "shell/ShellStop.h"
#include "shell/WindowHandlers.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace qr {

namespace {
// Pixel sizes shared by buildControls and layoutAreas; for example, each menu button is
// MenuPageWidth - 8 = 76 wide.
constexpr int MenuPageWidth = 84;
constexpr int TopBarHeight = 28;
constexpr int BottomHeight = 34;
constexpr int OpenMenuWidth = 105;
constexpr int ClockWidth = 180;
} // namespace

// Vertical position of menu button i (1-based). Nine buttons fill the side
// menu down to the "View Log" position at 590.
int menuButtonTop(int i) { return 14 + (i - 1) * 64; }

// Geometry is applied only by layoutAreas, so the controls get their places on the first
// resizeEvent; shell stays null until the shell sets it.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TALVO Quantrove for Industrial IoT"));
    buildControls();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // The order of the own calls is the component order; MenuButtons writes
    // components.indexOf(button) into TagPanel.ComponentID, so reordering these calls changes the
    // stored values.
    auto own = [this](QObject* o, const QString& name, int tag = 0) { components.add(o, name, tag); };

    TopBar = new QLabel(this);
    own(TopBar, QStringLiteral("TopBar"));
    TopBar->setStyleSheet(QStringLiteral("QLabel{background:#1F3A5F;color:white;padding-left:8px;}"));
    // The top bar starts hidden, so layoutAreas gives it no height; its mouse events go to
    // topBarEvent.
    TopBar->installEventFilter(this);
    TopBar->hide();
    MinimizeIcon = new QToolButton(TopBar);
    own(MinimizeIcon, QStringLiteral("MinimizeIcon"));
    MinimizeIcon->setText(QStringLiteral("_"));
    MinimizeIcon->setAutoRaise(true);
    MinimizeIcon->setStyleSheet(QStringLiteral("QToolButton{color:white;font-weight:bold;}"));
    connect(MinimizeIcon, &QToolButton::clicked, this, [this] { guarded([this] { MinimizeIconClick(*this); }); });

    // The left notebook and its pages; the panel menu lives on "Menu".
    Notebook1 = new QStackedWidget(this);
    own(Notebook1, QStringLiteral("Notebook1"));
    auto* blank = new QWidget(Notebook1);
    blank->setObjectName(QStringLiteral("Blank"));
    // Blank is index 0 and Menu is index 1; setNotebook finds pages by objectName, not by index.
    Notebook1->addWidget(blank);
    auto* menuPage = new QWidget(Notebook1);
    menuPage->setObjectName(QStringLiteral("Menu"));
    menuPage->setAttribute(Qt::WA_StyledBackground);
    menuPage->setStyleSheet(QStringLiteral("QWidget#Menu{background:#2B2B2B;}"
                                           "QPushButton{background:#E3E3E3;border-radius:6px;font-weight:bold;font-size:8pt;}"));
    Notebook1->addWidget(menuPage);
    const int buttonWidth = MenuPageWidth - 8;
    // Buttons sit at menuButtonTop(1)=14 through menuButtonTop(9)=526, each 56 high, so the last
    // ends at 582, above View Log's default 590; all stay hidden until assignMenuButtons shows the
    // used ones.
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(menuPage);
        own(b, QStringLiteral("Menu%1").arg(i + 1));
        b->setGeometry(4, menuButtonTop(i + 1), buttonWidth, 56);
        b->hide();
        Menu[size_t(i)] = b;
    }
    fcShapeBtn1 = new QPushButton(QStringLiteral("View Log"), menuPage);
    own(fcShapeBtn1, QStringLiteral("fcShapeBtn1"));
    fcShapeBtn1->setGeometry(4, 590, buttonWidth, 40);
    fcShapeBtn1->hide();
    bsSkinButton5 = new QPushButton(QStringLiteral("Hide Menu"), menuPage);
    own(bsSkinButton5, QStringLiteral("bsSkinButton5"));
    bsSkinButton5->setGeometry(4, 638, buttonWidth, 28);
    connect(bsSkinButton5, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton5Click(*this); }); });
    QuitButton = new QPushButton(QStringLiteral("Quit Application"), menuPage);
    // Registered as bsSkinButton8 although the member is QuitButton; lookups by name must use
    // bsSkinButton8.
    own(QuitButton, QStringLiteral("bsSkinButton8"));
    QuitButton->setGeometry(4, 672, buttonWidth, 28);
    QuitButton->setStyleSheet(QStringLiteral("font-size:6pt;padding:0px;"));
    connect(QuitButton, &QPushButton::clicked, this, [this] { guarded([this] { quitCommand(); }); });
    Notebook1->setCurrentWidget(blank);
    // At width 0 the dashboard starts at x 0, because layoutAreas places everything right of
    // Notebook1's width.
    Notebook1->setFixedWidth(0);

    // made before the dashboard, so that the dashboard lies over it
    Panel2 = new QWidget(this);
    own(Panel2, QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    // Uses the default eBackGroundColor until a panel's colour is applied.
    colourPanel2();

    DashboardPanel = new QScrollArea(this);
    own(DashboardPanel, QStringLiteral("DashboardPanel"));
    // Created without a parent; setWidget gives the scroll area ownership of it.
    DashboardSurface = new QWidget;
    DashboardSurface->setObjectName(QStringLiteral("DashboardSurface"));
    DashboardSurface->setAutoFillBackground(true);
    // The surface filter detects background clicks, and the viewport filter takes wheel events
    // before the scroll area can scroll.
    DashboardSurface->installEventFilter(this);
    DashboardPanel->setWidget(DashboardSurface);
    DashboardPanel->setWidgetResizable(true);
    DashboardPanel->setFrameShape(QFrame::NoFrame);
    DashboardPanel->viewport()->installEventFilter(this);

    ImgShoot = new QLabel(this);
    own(ImgShoot, QStringLiteral("ImgShoot"));
    ImgShoot->hide();

    PanAlarm = new AlarmBanner(this);
    own(PanAlarm, QStringLiteral("PanAlarm"));

    Panel5 = new QWidget(this);
    own(Panel5, QStringLiteral("Panel5"));
    Panel5->setAttribute(Qt::WA_StyledBackground);
    Panel5->setStyleSheet(QStringLiteral("QWidget#Panel5{background:#D0D0D0;}"));
    PanelMenu = new QWidget(Panel5);
    own(PanelMenu, QStringLiteral("PanelMenu"));
    PanelMenu->setAttribute(Qt::WA_StyledBackground);
    PanelMenu->setStyleSheet(QStringLiteral("QWidget#PanelMenu{background:#D0D0D0;}"));
    Button2 = new QPushButton(QStringLiteral("Open Menu"), PanelMenu);
    own(Button2, QStringLiteral("Button2"));
    VrScrollText1 = new ScrollText(Panel5);
    own(VrScrollText1, QStringLiteral("VrScrollText1"));
    VrScrollText1->hide();
    PanelTime = new QWidget(Panel5);
    own(PanelTime, QStringLiteral("PanelTime"));
    PanelTime->setCursor(Qt::PointingHandCursor);
    PanelTime->installEventFilter(this);
    Label156 = new QLabel(QStringLiteral("I"), PanelTime);
    own(Label156, QStringLiteral("Label156"));
    Label156->move(6, 0);
    Label156->setStyleSheet(QStringLiteral("QLabel{font-weight:bold;font-size:12pt;}"));
    Label156->installEventFilter(this);

    // All three timers are registered with tag::Stopped.
    TimeEvent = new MarkedTimer(QStringLiteral("TimeEvent"), 80, MarkedTimer::Kind::Message, this);
    own(TimeEvent, QStringLiteral("TimeEvent"), tag::Stopped);
    TimeAlarm = new MarkedTimer(QStringLiteral("TimeAlarm"), 15000, MarkedTimer::Kind::Paced, this);
    own(TimeAlarm, QStringLiteral("TimeAlarm"), tag::Stopped);
    TimeEmail = new MarkedTimer(QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced, this);
    own(TimeEmail, QStringLiteral("TimeEmail"), tag::Stopped);
}

// Returns 0 when the notebook does not exist yet.
int MainWindow::notebookWidth() const { return Notebook1 ? Notebook1->width() : 0; }

// Returns an empty string when there is no notebook or no current page.
QString MainWindow::notebookPage() const
{
    return Notebook1 && Notebook1->currentWidget() ? Notebook1->currentWidget()->objectName() : QString();
}

// An unknown page name leaves the current page unchanged, but the width still applies; if names
// repeat, the last match wins.
void MainWindow::setNotebook(const QString& page, int width)
{
    for (int i = 0; i < Notebook1->count(); ++i)
        if (Notebook1->widget(i)->objectName() == page) Notebook1->setCurrentIndex(i);
    Notebook1->setFixedWidth(width);
    layoutAreas();
}

// Worked example at 1024x768 with the top bar hidden, the bottom bar shown and width 0: the banner
// is 0,0,1024,26, the dashboard is 0,26,1024,708, the bottom bar is at y 734, and the ticker is
// 1024-105-180-4 = 735 wide.
void MainWindow::layoutAreas()
{
    const int w = width(), h = height();
    // A hidden bar counts as zero height, so the dashboard grows into its space.
    const int top = TopBar->isHidden() ? 0 : TopBarHeight;
    const int bottom = Panel5->isHidden() ? 0 : BottomHeight;
    const int banner = 26;
    TopBar->setGeometry(0, 0, w, TopBarHeight);
    MinimizeIcon->setGeometry(w - TopBarHeight, 2, TopBarHeight - 4, TopBarHeight - 4);
    const int nb = Notebook1->width();
    Notebook1->setGeometry(0, top, nb, h - top - bottom);
    PanAlarm->setGeometry(nb, top, w - nb, banner);
    DashboardPanel->setGeometry(nb, top + banner, w - nb, h - top - bottom - banner);
    // The snapshot and the host panel copy the dashboard's rectangle, so they must be set after
    // it.
    ImgShoot->setGeometry(DashboardPanel->geometry());
    Panel2->setGeometry(DashboardPanel->geometry());
    Panel5->setGeometry(0, h - bottom, w, bottom);
    PanelMenu->setGeometry(0, 0, OpenMenuWidth, bottom);
    Button2->setGeometry(4, 4, OpenMenuWidth - 5, BottomHeight - 8);
    PanelTime->setGeometry(w - ClockWidth, 4, ClockWidth - 4, BottomHeight - 8);
    VrScrollText1->setGeometry(OpenMenuWidth, 4, w - OpenMenuWidth - ClockWidth - 4, BottomHeight - 8);
}

// eBackGroundColor is converted with fromTColor; repaint paints at once instead of waiting for the
// next update.
void MainWindow::colourPanel2()
{
    QPalette p = Panel2->palette();
    p.setColor(QPalette::Window, fromTColor(eBackGroundColor));
    Panel2->setPalette(p);
    Panel2->repaint();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutAreas();
}

void MainWindow::quitCommand()
{
    // Any answer other than Ok leaves everything running.
    if (Dialogs::instance().ask(QStringLiteral("Are You Sure To Close This Application ?")) != Answer::Ok) return;
    // what was typed in the editor is stored before anything stops; a row
    // that cannot be stored says why and the program stays on it
    if (shell) leaveEditorPages(*shell);
    // Without a shell the window only closes. close() leads to closeEvent, which calls
    // leaveEditorPages again unless the window has already ended or closingWithoutQuestions is
    // set.
    if (shell) stopForQuit(*shell);
    close();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A close by the window system (Alt+F4, the session's end) leaves the
    // editor's pages as the quit does: a page whose user stays, or a row
    // that cannot be stored, keeps the program open.
    if (shell && !closingWithoutQuestions && !m_ended) {
        // left becomes true only if leaveEditorPages returns normally inside guarded; otherwise
        // the close is ignored.
        bool left = false;
        guarded([&] {
            leaveEditorPages(*shell);
            left = true;
        });
        // the program may have ended while the question stood
        if (!left && !m_ended) {
            e->ignore();
            return;
        }
    }
    // Reached both by the quit path and by a close from the window system once the editor pages
    // are left.
    endWindow();
    e->accept();
}

void MainWindow::closeWithoutQuestions()
{
    // This flag makes closeEvent skip leaveEditorPages; nothing resets it.
    closingWithoutQuestions = true;
    close();
    // Qt takes no close while one is under way (and says it closed): one of
    // the window system that waits for the editor's question swallows this
    // one, and the program would end with nothing stopped in order (no quit
    // line, the error record left as it was).
    if (!m_ended) endWindow();
}

void MainWindow::endWindow()
{
    // m_ended is set before closeWindow, so a close that comes back in during closeWindow returns
    // here at once, and closed is emitted only once.
    if (m_ended) return;
    m_ended = true;
    guarded([this] { if (shell) closeWindow(*shell); });
    emit closed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == TopBar) return topBarEvent(e);
    if (watched == PanelTime || watched == Label156) {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            guarded([this] { PanelTimeClick(*this); });
        // Returning false lets the clock panel and label still receive the event.
        return false;
    }
    if (watched == DashboardSurface) {
        // a click on the background, not on a widget of the panel
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && !DashboardSurface->childAt(static_cast<QMouseEvent*>(e)->position().toPoint()))
            guarded([this] { DashboardPanelClick(*this); });
        return false;
    }
    if (watched == DashboardPanel->viewport() && e->type() == QEvent::Wheel) {
        // The scroll box never scrolls by itself; the form's wheel handler decides.
        auto* wheel = static_cast<QWheelEvent*>(e);
        // A zero vertical delta, such as a horizontal-only wheel, is dropped but still consumed
        // below.
        const int dy = wheel->angleDelta().y();
        if (dy != 0) {
            const QPoint at = wheel->globalPosition().toPoint();
            // dy < 0 means the wheel turned toward the user; the handler gets the global pointer
            // position.
            guarded([this, at, dy] { FormMouseWheel(*this, at, dy < 0); });
        }
        // Always true, so the scroll area never handles the wheel itself.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// TopBarMouseDown and TopBarDblClick. Where the platform cannot move a window
// itself (no window manager), the left-button drag is followed here.
bool MainWindow::topBarEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Any earlier drag is cancelled on each press.
        m_dragOffset.reset();
        // When TopBarMouseDown reports the press as handled, no drag starts.
        if (TopBarMouseDown(*this, m->button())) return true;
        // The offset is the pointer minus the window position; for example, a window at 100,50 and
        // a press at 180,60 give 80,10, and a move to 300,200 puts the window at 220,190.
        if (m->button() == Qt::LeftButton) m_dragOffset = m->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The window moves only while the left button is still held.
        if (m_dragOffset && (m->buttons() & Qt::LeftButton)) move(m->globalPosition().toPoint() - *m_dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragOffset.reset();
        return true;
    case QEvent::MouseButtonDblClick:
        m_dragOffset.reset();
        guarded([this] { TopBarDblClick(*this); });
        return true;
    default:
        // Other events go on to the label unchanged.
        return false;
    }
}

} // namespace qr
