#include "shell/Wiring.h"
#include "shell/ViewerWiring.h"

#include "common/ValueKind.h"
#include "dashboard/ChartPrefill.h"
#include "dashboard/PanelHost.h"
#include "shell/PopUpWiring.h"
#include "dashboard/PanelSwitch.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/ValueRefresh.h"
#include "editor/layout/LayoutDrag.h"
#include "engine/BooleanVariables.h"
#include "engine/ClockVariables.h"
#include "engine/CounterVariables.h"
#include "engine/DeviceScaling.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProgramVariables.h"
#include "engine/TextVariables.h"
#include "engine/TimerParsers.h"
#include "history/TForm22.h"
#include "history/TagItemRegistration.h"
#include "links/rest/RestGrids.h"
#include "platform/Clock.h"
#include "platform/DdeClient.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "common/TColor.h"
#include "platform/ExceptionGuard.h"
#include "registry/DdeVariables.h"
#include "registry/PlayTimer.h"
#include "registry/ReloadModbus.h"
#include "registry/WritePaths.h"
#include "shell/AlarmWiring.h"
#include "shell/EditPanel.h"
#include "shell/NotifyWiring.h"
#include "shell/ActionWiring.h"
#include "shell/EventIndexPass.h"
#include "shell/MainTick.h"
#include "shell/MenuButtons.h"
#include "shell/OperatorInputs.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "shell/WindowHandlers.h"
#include "webview/WebViewPass.h"

#include <QRegularExpression>
#include <QTimer>

namespace qr {

// The DDE timer's conversation over the local DDE stand-in and its work; the
// acquisition start resets the conversation before it starts the timer, and
// the operator writes leave their poke with it.
struct DdeSide {
    LocalDdeClient conversation; // DdeClientConv1
    DdeVariables work;
    explicit DdeSide(VariableRegistry& registry) : work(registry, conversation) {}
};

namespace {

void wireDeviceLink(Shell& s)
{
    MainWindow& w = *s.main;
    s.deviceLink = std::make_unique<DeviceLink>(s.programFolder, [&w] { w.registry.ValuesProduced = false; });
    s.deviceLink->setLinkErrorHandler([&w](const QString& text) { w.PanAlarm->showLinkError(text); });
    s.services.DeviceLinkProbe = [&s](int deviceVariables) { s.deviceLink->probe(deviceVariables); };
    s.services.CloseDeviceServer = [&s] { s.deviceLink->IsOnClose(DeviceLink::ServerTitle); };
}

std::shared_ptr<DdeSide> wireDde(Shell& s)
{
    DataScreen& d = *s.data;
    auto dde = std::make_shared<DdeSide>(s.main->registry);
    dde->work.setScaler([&d](const QString& formula, const QString& name, const QString& raw) {
        return evaluateScaling(d.parsers[TimerParser::TimeDDE], d.DataNew, name, raw, formula,
                               ScalingParseErrors::Raise);
    });
    MarkedTimer* t = d.TimeDDE;
    t->setHandler([dde, t] { dde->work.TimeDDETimer(*t); });
    s.dde = dde;
    return dde;
}

void wireRegistry(Shell& s, const std::shared_ptr<DdeSide>& dde)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    // every counter timer the rebuild makes ticks the counter handler
    auto counters = std::make_shared<CounterVariables>(w.registry, w.state);
    s.services.ReloadModbus = [&s, &w, &d, counters] {
        ReloadContext ctx;
        ctx.operatorName = w.state.OperatorName;
        ctx.deviceLinkEnabled = s.deviceLink->DeviceLinkEnabled;
        ctx.counterTimers = {&d.components, &d, [counters](MarkedTimer& t) {
                                 t.setHandler([counters, &t] { counters->TimerTimerTimer(t); });
                             }};
        ReloadModbus(w.DASHBOARD(), w.registry, ctx);
    };
    s.services.PlayTimer = [&w, &d, dde] {
        PlayTimerContext ctx{w.registry, w.DASHBOARD(),
                             [&w, &d](const QString& name) -> MarkedTimer* {
                                 if (MarkedTimer* t = d.timer(name)) return t;
                                 return w.components.findAs<MarkedTimer>(name);
                             },
                             w.state.HistoryServerReady, [dde] { dde->work.resetConversation(); }};
        PlayTimer(ctx);
    };
}

// The side menu panel shows the MQTT link state in its background colour;
// its "Color" property keeps the colour for readers.
void paintPanelMenu(QWidget& panel, const QColor& colour)
{
    panel.setProperty("Color", colour);
    static const QRegularExpression background(QStringLiteral("QWidget#PanelMenu\\{background:[^;]*;\\}"));
    const QString rule = QStringLiteral("QWidget#PanelMenu{background:%1;}").arg(colour.name());
    QString sheet = panel.styleSheet();
    if (sheet.contains(background)) sheet.replace(background, rule);
    else sheet.prepend(rule);
    panel.setStyleSheet(sheet);
}

// The MQTT client session: its connection and keep-alive timer on the data
// module, its retransmit timers on the main window, and the publisher of the
// value producers.
void wireMqttClient(Shell& s)
{
    MainWindow& w = *s.main;
    mqtt::MqttClientHost host;
    host.dataComponents = &s.data->components;
    host.dataModule = s.data.get();
    host.windowComponents = &w.components;
    host.window = &w;
    host.registry = &w.registry;
    host.state = &w.state;
    host.MainDataNew = &w.MainDataNew;
    host.setPanelMenuColour = [&w](const QColor& c) { paintPanelMenu(*w.PanelMenu, c); };
    s.mqttClient = std::make_unique<mqtt::MqttClient>(std::move(host));
    s.services.StartMqttClient = [&s](const MqttClientPlan& plan) { s.mqttClient->start(plan); };
    s.services.StopMqttClient = [&s] { s.mqttClient->stop(); };
    s.devicePoll->setPublisher(s.mqttClient.get());
}

// The built-in broker: its clients' values go through the registry, are
// forwarded by the MQTT client and written through the device link.
void wireBuiltInBroker(Shell& s)
{
    MainWindow& w = *s.main;
    BrokerHost host;
    host.registry = &w.registry;
    host.state = &w.state;
    host.MainDataNew = &w.MainDataNew;
    host.cipherKeys = [&s] { return s.mqttClient->cipherKeys(); };
    host.publisher = s.mqttClient.get();
    host.deviceLink = s.deviceLink.get();
    host.database = [&w] { return w.DASHBOARD(); };
    s.MQB->setHost(std::move(host));
}

void wireDevicePoll(Shell& s)
{
    DataScreen& d = *s.data;
    s.devicePoll = std::make_unique<DevicePoll>(s.main->registry, *s.deviceLink);
    s.devicePoll->setScaler(deviceScaler(d.parsers, d.DataNew));
    for (int k = 0; k < ValueKindCount; ++k) {
        MarkedTimer* t = d.timer(DevicePoll::timerNames()[k]);
        t->setHandler([&s, k, t] { s.devicePoll->tick(k, *t); });
    }
}

// The date, time and date-time timers of the data module; their values are
// published through the MQTT client like the device poll's.
void wireClocks(Shell& s)
{
    auto clocks = std::make_shared<ClockVariables>(s.main->registry);
    clocks->setPublisher(s.mqttClient.get());
    DataScreen& d = *s.data;
    MarkedTimer* date = d.timer(QStringLiteral("TimerDate"));
    MarkedTimer* time = d.timer(QStringLiteral("TimerTime"));
    MarkedTimer* dateTime = d.timer(QStringLiteral("TimerDateTime"));
    date->setHandler([clocks, date] { clocks->TimerDateTimer(*date); });
    time->setHandler([clocks, time] { clocks->TimerTimeTimer(*time); });
    dateTime->setHandler([clocks, dateTime] { clocks->TimerDateTimeTimer(*dateTime); });
}

// The program-variable timers of the data module: the eight numeric ones,
// one per kind, which scale through the data module's DataNew, and the text
// and Boolean ones; all publish through the MQTT client like the device poll.
void wireProgramVariables(Shell& s)
{
    DataScreen& d = *s.data;
    VariableRegistry& registry = s.main->registry;
    const SerialText& serial = s.main->ComData;
    const auto serialText = [&serial] { return serial.text(); };
    auto programs = std::make_shared<ProgramVariables>(registry, d.parsers, d.DataNew);
    programs->setPublisher(s.mqttClient.get());
    programs->setSerialText(serialText);
    for (const ValueKind kind : ProgramVariables::NumericKinds) {
        MarkedTimer* t = d.timer(ProgramVariables::timerName(kind));
        t->setHandler([programs, kind, t] { programs->tick(kind, *t); });
    }
    auto texts = std::make_shared<TextVariables>(registry, d.parsers);
    texts->setPublisher(s.mqttClient.get());
    texts->setSerialText(serialText);
    MarkedTimer* textTimer = d.timer(QStringLiteral("TimeStringVar"));
    textTimer->setHandler([texts, textTimer] { texts->TimeStringVarTimer(*textTimer); });
    auto booleans = std::make_shared<BooleanVariables>(registry, d.parsers);
    booleans->setPublisher(s.mqttClient.get());
    booleans->setSerialText(serialText);
    MarkedTimer* booleanTimer = d.timer(QStringLiteral("TimeCoilVar"));
    booleanTimer->setHandler([booleans, booleanTimer] { booleans->TimeCoilVarTimer(*booleanTimer); });
}

// The serial port's receptions fill the main window's buffer; a fault on the
// open line is shown on the alarm banner, the buffer and the port left as
// they are. The failures of opening the port are the opener's to show.
void wireSerialPort(Shell& s)
{
    MainWindow& w = *s.main;
    QSerialPort* port = s.ComPort.get();
    QObject::connect(port, &QSerialPort::readyRead, &w, [&w, port] {
        guarded([&w, port] { w.ComData.ComPortRxChar(port->readAll()); });
    });
    QObject::connect(port, &QSerialPort::errorOccurred, &w, [&w](QSerialPort::SerialPortError error) {
        switch (error) {
        case QSerialPort::NoError:
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
        case QSerialPort::NotOpenError:
        case QSerialPort::UnsupportedOperationError:
            return;
        default:
            w.PanAlarm->setText(SerialText::errorCaption(Clock::instance().now()));
        }
    });
}

// What a panel switch needs of the main window: its snapshot and side menu,
// the event rows' index pass and the data module's timers; a switch that
// cannot be carried out is told to the operator.
void wirePanelSwitch(Shell& s, PanelHost& host)
{
    MainWindow& w = *s.main;
    host.eventTimer = s.data->VrEvent;
    PanelSwitchHooks& h = host.switchHooks;
    h.coverSnapshot = [&s] { Startup::CoverSnapshot(s); };
    h.uncover = [&w] {
        w.ImgShoot->hide();
        w.DashboardPanel->show();
        w.DashboardPanel->raise();
    };
    h.applyBackground = [&w](qint64 colour) {
        QPalette p = w.DashboardSurface->palette();
        p.setColor(QPalette::Window, fromTColor(colour));
        w.DashboardSurface->setPalette(p);
        w.eBackGroundColor = colour;
        w.colourPanel2();
    };
    h.closeSideMenu = [&w] {
        closeSideNotebook(w);
        w.PanelMenu->show();
    };
    h.countEventRows = [&w](int panelId) { return countEventRows(w.DASHBOARD(), panelId); };
    h.eventIndexPass = [&w](int panelId) {
        EventIndexPass(w.DASHBOARD(), panelId, w.registry, w.components, w.DashboardSurface, sharedEventParts(w));
    };
    h.findTimer = [&s](const QString& name) { return s.data->timer(name); };
    h.enableRestPollTimers = [&s] { s.services.EnableRestPollTimers(); };
    h.panelMissing = [](int panelId) {
        Notices::instance().show(QStringLiteral("WARNING"),
                                 QStringLiteral("Panel %1 Does Not Exist, The Panel On Screen Stays.").arg(panelId));
    };
    h.switchFailed = [](const QString& text) { Dialogs::instance().message(BoxKind::Error, text); };
    PanelHost* p = &host;
    s.services.GantiPanel = [p](int panelId) { return GantiPanel(*p, panelId); };
    s.services.ReCleanDashboard = [p](bool wholeScreen) { ReCleanDashboard(*p, wholeScreen); };
    connectMenuButtons(s);
}

// The operator's values leave through the device link, the MQTT client and
// the DDE timer's pending poke.
void wireWritePaths(Shell& s)
{
    s.writePaths = std::make_unique<WritePaths>(s.main->registry);
    s.writePaths->setDeviceLink(s.deviceLink.get());
    s.writePaths->setPublisher(s.mqttClient.get());
    s.writePaths->setDde(&s.dde->work);
}

// The main window is the dashboard's first host: its component list, its
// scroll box and surface, its snapshot and the refresh timer of the data module.
void wireDashboard(Shell& s)
{
    MainWindow& w = *s.main;
    auto* host = new PanelHost(&w);
    host->components = &w.components;
    host->surface = w.DashboardSurface;
    host->panel = w.DashboardPanel;
    host->cover = w.ImgShoot;
    host->banner = w.PanAlarm;
    host->newsTicker = w.VrScrollText1;
    host->connectionName = DashboardConnection;
    host->registry = &w.registry;
    host->state = &w.state;
    host->refreshTimer = s.data->TimerShowVal;
    host->editorOpen = [&w] { return editorOpen(w); };
    host->readOnly = [&w] { return w.TagInitFlags_.EditModbus; };
    host->showNewsTicker = [&w] { return w.TagInitFlags_.ShowNewsTicker; };
    host->mainTickEnabled = [&w] { return w.TimeEvent->enabled(); };
    s.services.RebuildDashboard = [host] { RebuildDashboard(*host); };
    s.services.BindWidgetValueIndexes = [host] { BindWidgetValueIndexes(*host); };
    s.services.TimerShowValTimer = [host] { TimerShowValTimer(*host); };
    s.data->TimerShowVal->setHandler([host] { TimerShowValTimer(*host); });
    wireOperatorInputs(s, *host);
    LayoutDrag::of(*host);
    installChartPrefill(*host, w.History);
    installWebViews(*host);
    const QPointer<rest::RestGrids> rest = rest::RestGrids::plugInto(*host, s.data->components, s.data.get());
    s.services.EnableRestPollTimers = [rest] { if (rest) rest->EnableRestPollTimers(); };
    s.services.StopRestPollTimers = [rest] { if (rest) rest->StopRestPollTimers(); };
    wirePanelSwitch(s, *host);
}

void wireHistoryLogger(Shell& s)
{
    MainWindow& w = *s.main;
    // rows still queued when the program ends wait in the program folder
    s.historyLogger = std::make_unique<HistoryLogger>(w.registry, w.History, HistorySpool::fileIn(s.programFolder));
    // The banner tells of a failed connection while history logging is on;
    // rows that wait otherwise (events of a program without history) do not
    // alarm the operator: the file log has the line.
    s.historyLogger->setBannerLine([&w](const QString& line) {
        if (w.state.HistoryServerReady) w.PanAlarm->showLinkError(line);
    });
    MarkedTimer* t = s.data->TimerLog;
    t->setHandler([&s, t] { s.historyLogger->tick(*t); });
    // Rows that wait are sent whether or not TimerLog runs.
    auto* pump = new QTimer(s.data.get());
    pump->setInterval(HistoryLogger::WorkingInterval);
    QObject::connect(pump, &QTimer::timeout, [&s] {
        if (s.historyLogger) guarded([&s] { s.historyLogger->flush(); });
    });
    pump->start();

    s.tagItems = std::make_unique<history::TagItemRegistrar>(w.History, s.data.get());
    s.services.ProbeHistory = [&s, &w] {
        const QList<history::TagItemRow> logged = history::LoggedVariables(w.DASHBOARD());
        if (logged.isEmpty()) return;
        s.tagItems->probe(logged, [&s, &w](bool reached) {
            if (!reached || w.state.HistoryServerReady) return;
            w.state.HistoryServerReady = true;
            if (!w.state.DesignMode && w.registry.LogScheduleCount > 0 && !s.data->TimerLog->enabled())
                StartLogTimer(*s.data->TimerLog);
        });
    };
    s.services.HistoryRegistrationPass = [&s, &w] {
        TForm22 dialog(w.DASHBOARD(), w.History, &w);
        dialog.exec();
        s.services.ProbeHistory();
    };
}

} // namespace

void wireSubsystems(Shell& shell)
{
    wireDeviceLink(shell);
    const std::shared_ptr<DdeSide> dde = wireDde(shell);
    wireRegistry(shell, dde);
    wireDevicePoll(shell);
    wireMqttClient(shell);
    wireBuiltInBroker(shell);
    dde->work.setPublisher(shell.mqttClient.get());
    wireClocks(shell);
    wireProgramVariables(shell);
    wireSerialPort(shell);
    wireWritePaths(shell);
    wireDashboard(shell);
    wireHistoryLogger(shell);
    shell.windows = programTickWindows(shell);
    wireAlarms(shell);
    wireViewers(shell);
    wireOutbox(shell);
    wireEventActions(shell);
    wirePopUps(shell);
    wireEditor(shell);
    // the siren page's test sounds the main window's siren
    shell.editor->context.siren = shell.alarms->siren.get();
    // the broker page lists the built-in broker's connections
    shell.editor->context.brokerClients = shell.MQB->ClientList();
}

} // namespace qr
