#include "shell/Shell.h"
#include "platform/RuntimeDir.h"

#include "history/HistoryConnection.h"
#include "history/HistoryReads.h"
#include "shell/AlarmWiring.h"
#include "shell/ShellStop.h"
#include "shell/Wiring.h"

#include "platform/SerialPortOpen.h"

namespace qr {

namespace {
Shell* g_current = nullptr;
}

Shell* Shell::current() { return g_current; }

Shell::Shell(const QString& folder, const QString& name)
    : programFolder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')), programName(name)
{
    data = std::make_unique<DataScreen>();
    main = std::make_unique<MainWindow>();
    main->shell = this;
    MQB = std::make_unique<BuiltInBroker>();
    ComPort = std::make_unique<QSerialPort>();
    ComPort->setObjectName(QStringLiteral("ComPort"));
    g_current = this;

    // Least forms until the owning subsystems plug in theirs.
    services.RebuildDashboard = [] {};
    services.BindWidgetValueIndexes = [] {};
    services.PlayTimer = [] {};
    services.TimerShowValTimer = [] {};
    services.EnableRestPollTimers = [] {};
    services.StopRestPollTimers = [] {};
    services.StartMqttClient = [](const MqttClientPlan&) {};
    services.StopMqttClient = [] {};
    wireSubsystems(*this);
}

Shell::~Shell()
{
    // An end through the exception policy does not close the window: the
    // history rows still queued are kept here then (once: the close did it).
    endHistoryWork(*this);
    alarms.reset();
    tagItems.reset();
    historyLogger.reset();
    devicePoll.reset();
    mqttClient.reset();
    deviceLink.reset();
    // A start that ended early (no configuration file, say) may have made the
    // folder's private run-time sub-folder without a server to remove it;
    // it goes once empty, as the server's own close leaves it.
    RuntimeDir::removeProgramPath(programFolder);
    // The end of this run is over: its history workers are gone (the
    // windows' one stopped, its job cut), so the end's refusal of history
    // connections is lifted; whatever in the process connects next (a new
    // run, a dialog's own connection) is not taken for this run's end.
    HistoryReads::startAll();
    HistoryConnection::startAll();
    if (g_current == this) g_current = nullptr;
}

bool Shell::openComPort() { return openSerialPort(*ComPort); }

void Shell::configureComPort(const SerialSettings& s)
{
    ComPort->setPortName(s.PortName);
    ComPort->setBaudRate(s.BaudRate);
    ComPort->setStopBits(s.StopBits == 2 ? QSerialPort::TwoStop : s.StopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                                                                    : QSerialPort::OneStop);
    ComPort->setDataBits(QSerialPort::DataBits(s.DataBits));
    switch (s.parity) {
    case SerialSettings::Parity::None: ComPort->setParity(QSerialPort::NoParity); break;
    case SerialSettings::Parity::Odd: ComPort->setParity(QSerialPort::OddParity); break;
    case SerialSettings::Parity::Even: ComPort->setParity(QSerialPort::EvenParity); break;
    case SerialSettings::Parity::Mark: ComPort->setParity(QSerialPort::MarkParity); break;
    case SerialSettings::Parity::Space: ComPort->setParity(QSerialPort::SpaceParity); break;
    }
    switch (s.flow) {
    case SerialSettings::Flow::Hardware: ComPort->setFlowControl(QSerialPort::HardwareControl); break;
    case SerialSettings::Flow::Software: ComPort->setFlowControl(QSerialPort::SoftwareControl); break;
    default: ComPort->setFlowControl(QSerialPort::NoFlowControl); break;
    }
}

} // namespace qr
