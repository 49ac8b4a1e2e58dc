#include "shell/MainWindow.h"

#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "shell/ShellStop.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace qr {

namespace {
constexpr int MenuWidth = 150;
constexpr int TopBarHeight = 28;
constexpr int BottomHeight = 34;
} // namespace

// Vertical position of menu button i (1-based). Nine buttons fill the side
// menu down to the "View Log" position at 590.
int menuButtonTop(int i) { return 14 + (i - 1) * 64; }

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TALVO Quantrove for Industrial IoT"));
    buildControls();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto own = [this](QObject* o, const QString& name, int tag = 0) { components.add(o, name, tag); };

    TopBar = new QLabel(this);
    own(TopBar, QStringLiteral("TopBar"));
    TopBar->setStyleSheet(QStringLiteral("QLabel{background:#1F3A5F;color:white;padding-left:8px;}"));
    TopBar->hide();

    PanelMenu = new QWidget(this);
    own(PanelMenu, QStringLiteral("PanelMenu"));
    PanelMenu->setStyleSheet(QStringLiteral("QWidget#PanelMenu{background:#2B2B2B;}"
                                            "QPushButton{background:#E3E3E3;border-radius:8px;font-weight:bold;}"));
    for (int i = 0; i < 9; ++i) {
        auto* b = new QPushButton(PanelMenu);
        own(b, QStringLiteral("Menu%1").arg(i + 1));
        b->setGeometry(10, menuButtonTop(i + 1), MenuWidth - 20, 56);
        b->hide();
        Menu[size_t(i)] = b;
    }
    fcShapeBtn1 = new QPushButton(QStringLiteral("View Log"), PanelMenu);
    own(fcShapeBtn1, QStringLiteral("fcShapeBtn1"));
    fcShapeBtn1->setGeometry(10, 590, MenuWidth - 20, 40);
    fcShapeBtn1->hide();
    QuitButton = new QPushButton(QStringLiteral("Quit Application"), PanelMenu);
    own(QuitButton, QStringLiteral("bsSkinButton8"));
    QuitButton->setGeometry(10, 640, MenuWidth - 20, 32);
    connect(QuitButton, &QPushButton::clicked, this, [this] { guarded([this] { quitCommand(); }); });

    Notebook1 = new QWidget(this);
    own(Notebook1, QStringLiteral("Notebook1"));
    Notebook1->setFixedWidth(0);

    DashboardPanel = new QScrollArea(this);
    own(DashboardPanel, QStringLiteral("DashboardPanel"));
    DashboardSurface = new QWidget;
    DashboardSurface->setObjectName(QStringLiteral("DashboardSurface"));
    DashboardSurface->setAutoFillBackground(true);
    DashboardPanel->setWidget(DashboardSurface);
    DashboardPanel->setWidgetResizable(true);
    DashboardPanel->setFrameShape(QFrame::NoFrame);

    ImgShoot = new QLabel(this);
    own(ImgShoot, QStringLiteral("ImgShoot"));
    ImgShoot->hide();

    PanAlarm = new AlarmBanner(this);
    own(PanAlarm, QStringLiteral("PanAlarm"));

    Panel5 = new QWidget(this);
    own(Panel5, QStringLiteral("Panel5"));
    Panel5->setStyleSheet(QStringLiteral("QWidget#Panel5{background:#D0D0D0;}"));
    Button2 = new QPushButton(QStringLiteral("Open Menu"), Panel5);
    own(Button2, QStringLiteral("Button2"));
    VrScrollText1 = new ScrollText(Panel5);
    own(VrScrollText1, QStringLiteral("VrScrollText1"));
    VrScrollText1->hide();
    PanelTime = new QLabel(Panel5);
    own(PanelTime, QStringLiteral("PanelTime"));
    PanelTime->setAlignment(Qt::AlignCenter);

    TimeEvent = new MarkedTimer(QStringLiteral("TimeEvent"), 80, MarkedTimer::Kind::Message, this);
    own(TimeEvent, QStringLiteral("TimeEvent"), tag::Stopped);
    TimeAlarm = new MarkedTimer(QStringLiteral("TimeAlarm"), 15000, MarkedTimer::Kind::Paced, this);
    own(TimeAlarm, QStringLiteral("TimeAlarm"), tag::Stopped);
    TimeEmail = new MarkedTimer(QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced, this);
    own(TimeEmail, QStringLiteral("TimeEmail"), tag::Stopped);
}

int MainWindow::notebookWidth() const { return Notebook1 ? Notebook1->width() : 0; }

void MainWindow::layoutAreas()
{
    const int w = width(), h = height();
    const int top = TopBar->isHidden() ? 0 : TopBarHeight;
    const int bottom = Panel5->isHidden() ? 0 : BottomHeight;
    const int banner = 26;
    TopBar->setGeometry(0, 0, w, TopBarHeight);
    PanelMenu->setGeometry(0, top, MenuWidth, h - top - bottom);
    const int nb = Notebook1->width();
    Notebook1->setGeometry(MenuWidth, top, nb, h - top - bottom);
    const int x = MenuWidth + nb;
    PanAlarm->setGeometry(x, top, w - x, banner);
    DashboardPanel->setGeometry(x, top + banner, w - x, h - top - bottom - banner);
    ImgShoot->setGeometry(DashboardPanel->geometry());
    Panel5->setGeometry(0, h - bottom, w, bottom);
    Button2->setGeometry(4, 4, 100, BottomHeight - 8);
    PanelTime->setGeometry(w - 180, 4, 176, BottomHeight - 8);
    VrScrollText1->setGeometry(105, 4, w - 105 - 184, BottomHeight - 8);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutAreas();
}

void MainWindow::quitCommand()
{
    if (Dialogs::instance().ask(QStringLiteral("Are You Sure To Close This Application ?")) != Answer::Ok) return;
    if (shell) stopForQuit(*shell);
    close();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    guarded([this] { if (shell) closeWindow(*shell); });
    e->accept();
}

} // namespace qr
