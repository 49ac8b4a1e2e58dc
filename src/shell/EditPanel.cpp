#include "shell/EditPanel.h"
#include "platform/SqlExec.h"
#include "shell/PopUpWiring.h"

#include "common/AppException.h"
#include "common/TColor.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/SurfaceReach.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "editor/DesignPlaceholders.h"
#include "editor/EditorSidePanel.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/PasswordHash.h"
#include "shell/EditorCredentialsDialog.h"
#include "shell/EditorHooks.h"
#include "shell/EditorWiring.h"
#include "shell/ExceptionPolicy.h"
#include "shell/GlobalOptionsBox.h"
#include "shell/AlarmWiring.h"
#include "shell/RunQuantrove.h"
#include "shell/Shell.h"
#include "shell/ShellStop.h"
#include "shell/Startup.h"
#include "shell/VariableCounts.h"
#include "shell/WindowHandlers.h"

#include <QMenu>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace qr {

namespace {


PanelHost* dashboardHost(Shell& s) { return s.main->findChild<PanelHost*>(); }

// The editor credentials are checked against the stored row each time; a
// password still stored as plain text is replaced by its hash once it matched.
bool editorLogin(Shell& s)
{
    MainWindow& w = *s.main;
    EditorSide& e = *s.editor;
    const std::optional<LoginAnswer> answer = e.askCredentials ? e.askCredentials() : std::nullopt;
    if (!answer) return false;
    const settings::EditorCredentials stored = settings::readEditorCredentials(w.DASHBOARD());
    const bool right = answer->user == stored.UserName && PasswordHash::verify(answer->password, stored.Password);
    if (!right) {
        Dialogs::instance().message(BoxKind::Information, QStringLiteral("Password Incorect, Please Try Again..."));
        return false;
    }
    if (!PasswordHash::isHash(stored.Password)) {
        QSqlQuery q(w.DASHBOARD());
        q.prepare(QStringLiteral("UPDATE configurasi SET Password = ? WHERE ID = (SELECT min(ID) FROM configurasi)"));
        const QString hash = PasswordHash::make(answer->password);
        q.addBindValue(hash);
        if (q.exec()) w.EditorCredentials.Password = hash;
    }
    return true;
}

// The side panel on the notebook's page "Editor", made once.
EditorSidePanel& sidePanel(Shell& s)
{
    EditorSide& e = *s.editor;
    if (e.Panel1) return *e.Panel1;
    MainWindow& w = *s.main;
    QWidget* page = nullptr;
    for (int i = 0; i < w.Notebook1->count(); ++i)
        if (w.Notebook1->widget(i)->objectName() == QLatin1String("Editor")) page = w.Notebook1->widget(i);
    if (!page) {
        page = new QWidget(w.Notebook1);
        page->setObjectName(QStringLiteral("Editor"));
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        w.Notebook1->addWidget(page);
    }
    e.context.dashboard = dashboardHost(s);
    auto* panel = new EditorSidePanel(e.context, editorPageMakers(), page);
    page->layout()->addWidget(panel);
    w.components.add(panel, QStringLiteral("Panel1"));
    panel->onRun = [&s, panel] {
        // What was typed on the pages is stored before anything of the
        // editor's is undone: a row that cannot be stored says why (the
        // exception policy's box) and the editor stays open on it.
        panel->leavePages();
        Button1Click(s);
    };
    panel->onQuit = [&w] { w.quitCommand(); };
    e.Panel1 = panel;
    return *panel;
}

// The runtime stops in the order its parts depend on each other: the ticks
// first, then the sources of values, then the links that carry them.
void haltRuntime(Shell& s)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    RunState& st = w.state;
    QSqlDatabase db = w.DASHBOARD();

    st.DesignMode = true;
    st.PanelBusy = 1;
    w.TimeEvent->setEnabled(false);
    for (MarkedTimer* t : {d.VrEvent, d.TimerShowVal, d.TimerLog}) {
        t->setTag(tag::Stopped);
        t->setEnabled(false);
    }
    d.TimerLog->setInterval(15000);

    w.TagInitFlags_ = settings::readTagInit(db).flags;
    Startup::stopBuiltInBroker(s);

    // REST grids: no more polls or requests; the grids and charts stay for the layout.
    s.services.StopRestPollTimers();

    // Counter timers go; the restart's registry rebuild makes them again.
    QSqlQuery counters(db);
    if (counters.exec(QStringLiteral("SELECT ID FROM TagVariable WHERE DataDisplay = 'Function Counter'")))
        while (counters.next()) d.freeCounterTimer(counters.value(0).toInt());

    stopAllDataModuleTimers(s);

    // The serial port: closing it silences the siren first.
    if (serialVariableCount(db) > 0 && s.ComPort->isOpen()) {
        const bool closed = s.alarms && s.alarms->siren ? s.alarms->siren->close() : (s.ComPort->close(), !s.ComPort->isOpen());
        if (!closed) Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
    }

    st.LoadingEditor = true;
    st.PanelBusy = 1;
    st.RuntimeHalted = true;

    if (PanelHost* host = dashboardHost(s))
        if (countOf(db, QStringLiteral("SELECT count(*) FROM TagPanel WHERE PanelID = ?"), {st.CurrentPanelID}) > 0)
            swapLiveInputsForPlaceholders(*host);
    d.VrEvent->setEnabled(false);

    // The companion server is asked to quit; its supervision stops with it.
    const int devices = deviceVariableCount(db);
    if (s.deviceLink) {
        s.deviceLink->TimeTalvo.setEnabled(false);
        s.deviceLink->DeviceLinkWanted = false;
        if (devices > 0 && s.deviceLink->serverProgramExists()) s.services.CloseDeviceServer();
    }

    // MQTT: DISCONNECT on an open connection, then the client is released.
    try {
        s.services.StopMqttClient();
    } catch (const std::exception&) {
        Dialogs::instance().message(BoxKind::Error, QStringLiteral("Error when drop connection"));
    }
    w.registry.ValuesProduced = false;
    st.ChartFeedReady = false;
}

void openEditor(Shell& s)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    EditorSidePanel& panel = sidePanel(s);
    // no menu button is highlighted in design mode
    for (QPushButton* b : w.Menu) b->setStyleSheet(QString());
    LoadEditorPages(s);
    panel.show();
    w.PanelMenu->hide();
    w.setNotebook(QStringLiteral("Editor"), EditorNotebookWidth);
    panel.showFirstPage();
    st.PanelReady = false;
    st.SuppressEditorScroll = false;
    st.RuntimeHalted = true;
    st.LoadingEditor = false;
    if (PanelHost* host = dashboardHost(s)) {
        setShowGrid(*host, true);
        setSurfaceReachesWidgets(*host, true);
    }
    w.ImgShoot->hide();
    w.DashboardPanel->show();
    w.DashboardPanel->raise();
}

} // namespace

EditorSide::~EditorSide() { delete Panel1.data(); }

void LoadEditorPages(Shell& s)
{
    if (s.editor && s.editor->Panel1) s.editor->Panel1->loadEditorPages();
}

void leaveEditorPages(Shell& s)
{
    if (s.main->state.DesignMode && s.editor && s.editor->Panel1) s.editor->Panel1->leavePages();
}

void EditPanel(Shell& s)
{
    MainWindow& w = *s.main;
    if (w.TagInitFlags_.LockPanel && !editorLogin(s)) return;
    // no pop-up window runs on behind the editor
    s.services.ClosePopUps();
    // A failure on the way in still ends in the open editor, whose "Run
    // Quantrove" and "Quit Application" are the ways on; a failure to open
    // it brings the runtime back at once.
    auto report = [&s](std::exception_ptr error) {
        const CaughtError e = describe(error);
        logException(e);
        const QString held = heldFileMessage(e);
        Dialogs::instance().message(BoxKind::Error, held.isEmpty() ? e.message : held);
    };
    FileLog::write(EditorEnteredLogLine);
    try {
        haltRuntime(s);
    } catch (...) {
        report(std::current_exception());
    }
    try {
        openEditor(s);
    } catch (...) {
        report(std::current_exception());
        s.main->state.DesignMode = true;
        Button1Click(s);
    }
}

void HidePanelClick(Shell& s)
{
    s.main->state.PanelReady = false;
    EditPanel(s);
}

bool PopupMenu2Popup(Shell& s)
{
    const MainWindow& w = *s.main;
    return w.TagInitFlags_.HideBottomPanel && w.state.PanelBusy != 1 && !w.state.RuntimeHalted
           && w.notebookWidth() != EditorNotebookWidth;
}

void wireEditor(Shell& s)
{
    MainWindow& w = *s.main;
    s.editor = std::make_shared<EditorSide>();
    EditorContext& c = s.editor->context;
    c.state = &w.state;
    c.dashboard = dashboardHost(s);
    c.connectionName = DashboardConnection;
    c.programFolder = s.programFolder;
    c.dialogs = &Dialogs::instance();
    c.window = &w;
    c.rebuildDashboard = [&s] {
        PanelHost* host = dashboardHost(s);
        if (!host) return;
        SweepDashboard(*host);
        s.services.RebuildDashboard();
        s.services.BindWidgetValueIndexes();
    };
    c.reloadPages = [&s] { LoadEditorPages(s); };
    c.backgroundPicked = [&w](qint64 colour) { w.eBackGroundColor = colour; };
    c.makeGlobalOptions = [&w](QWidget* parent) { return makeGlobalOptionsBox(w, parent); };
    wireEditorHooks(s, c);
    wirePopUpPreview(s, c);
    s.editor->askCredentials = [] { return askEditorCredentials(); };
    s.services.EditPanel = [&s] { EditPanel(s); };

    // PopupMenu2 on the window, the alarm banner and the dashboard.
    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.PanAlarm), static_cast<QWidget*>(w.DashboardPanel),
                            w.DashboardSurface}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(target, &QWidget::customContextMenuRequested, &w, [&s, target](const QPoint& at) {
            guarded([&s, target, at] {
                if (!PopupMenu2Popup(s)) return;
                QMenu menu;
                menu.setObjectName(QStringLiteral("PopupMenu2"));
                QAction* edit = menu.addAction(QStringLiteral("Edit Panel"));
                menu.addSeparator();
                QAction* quit = menu.addAction(QStringLiteral("Quit Application"));
                QAction* chosen = menu.exec(target->mapToGlobal(at));
                if (chosen == edit) HidePanelClick(s);
                else if (chosen == quit) s.main->quitCommand();
            });
        });
    }
}

} // namespace qr
