#pragma once
// The program's long-lived objects in their creation order: the data module
// with its timers, the main window, the built-in broker, the serial port and
// the services that later stages plug in. Start-up, restart, quit and the
// exception policy all work on one Shell.
#include "history/HistoryLogger.h"
#include "history/TagItemRegistration.h"
#include "links/BuiltInBroker.h"
#include "links/MqttClientSetup.h"
#include "links/mqtt/MqttClient.h"
#include "platform/LockTries.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/WritePaths.h"
#include "shell/DataScreen.h"
#include "shell/MainTick.h"
#include "shell/MainWindow.h"

#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QString>
#include <functional>
#include <memory>

namespace qr {

struct PreviewPlace;

struct DdeSide; // the DDE timer's conversation and work (shell/Wiring.cpp)
struct AlarmSide; // the alarms and the event engine (shell/AlarmWiring.cpp)
struct EditorSide; // the editor's context and side panel (shell/EditPanel.cpp)

// Operations of other subsystems that the shell calls. Each starts in its
// least form and is replaced by the subsystem that builds it.
struct ShellServices {
    std::function<void()> RebuildDashboard;
    std::function<void()> ReloadModbus;
    std::function<void()> BindWidgetValueIndexes;
    std::function<void()> PlayTimer;
    std::function<void()> TimerShowValTimer;     // one refresh pass
    std::function<void()> EnableRestPollTimers;  // "JSONData" + TagGrid.ID of the shown panel
    std::function<void()> StopRestPollTimers;
    // Device link probe: given the number of device variables, registers the
    // companion's messages and starts its supervision when it can be used.
    std::function<void(int deviceVariableCount)> DeviceLinkProbe;
    // Closes the companion server's windows ("VARNHOLT").
    std::function<void()> CloseDeviceServer;
    // Makes (or re-uses) the MQTT client "MQMaster0" from a plan and starts
    // connecting; raises when starting fails (the client is then released).
    std::function<void(const MqttClientPlan&)> StartMqttClient;
    // Sends DISCONNECT on a connected client, disables its keep-alive and frees it.
    std::function<void()> StopMqttClient;
    // Shows another panel in place of the one on screen; false when the panel
    // does not exist or the switch failed (the screen is then restored).
    std::function<bool(int panelId)> GantiPanel = [](int) { return false; };
    // Frees the panel on screen behind the snapshot (editor), or only covers
    // the whole screen (restart).
    std::function<void(bool wholeScreen)> ReCleanDashboard = [](bool) {};
    // Stops the alarm sound and closes ComPort (the siren writes its off text first).
    std::function<void()> SilenceAlarms;
    // The variable editor's history registration pass: the history settings
    // dialog, then the history probe again.
    std::function<void()> HistoryRegistrationPass = [] {};
    // The history probe again (restart, the history settings dialog closed),
    // on a worker: when the server is reached, every logged variable without
    // its tagitem row gets one, HistoryServerReady is set and, outside the
    // editor, the history logger starts.
    std::function<void()> ProbeHistory = [] {};
    // Opens the editor; empty until there is one.
    std::function<void()> EditPanel;
    // Closes every open pop-up panel window (the editor opens only over a
    // runtime with no pop-up left running).
    std::function<void()> ClosePopUps = [] {};
    // The editor's modal preview of a pop-up panel; writeBack hears where the
    // operator left it (dashboard coordinates) when it closes.
    std::function<void(const PopUpRequestGeometry&, std::function<void(const PreviewPlace&)> writeBack)> PreviewPopUp;
};

class Shell {
public:
    // Creates the data module, then the main window (not yet started), and
    // plugs in the subsystems' operations; tests may replace them afterwards.
    explicit Shell(const QString& programFolder, const QString& programName = QStringLiteral("quantrove"));
    ~Shell();

    QString programFolder;  // with trailing separator
    QString programName;    // file name of the program
    std::unique_ptr<DataScreen> data;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<BuiltInBroker> MQB;
    LockTries brokerLockTries; // the broker's start: locks met in a row on its reads
    std::unique_ptr<QSerialPort> ComPort;
    std::unique_ptr<DeviceLink> deviceLink; // the companion server ("VARNHOLT")
    std::unique_ptr<DevicePoll> devicePoll; // the ten device poll timers' work
    std::shared_ptr<DdeSide> dde;           // the DDE timer's work; holds PendingDdePoke
    std::unique_ptr<mqtt::MqttClient> mqttClient; // the session of "MQMaster0"; the value producers' publisher
    std::unique_ptr<HistoryLogger> historyLogger;
    std::unique_ptr<history::TagItemRegistrar> tagItems; // tagitem rows and the history probe, off the main thread
    std::unique_ptr<WritePaths> writePaths; // WriteDeviceValue, WriteProgramValue
    ShellServices services;
    QPointer<QPushButton> PanelSwitchButton; // the panel menu button clicked last
    PopUpRequestGeometry PopUpRequestGeometry_; // data of PopUpRequest
    TickWindows windows;    // the main tick's windows (least forms until built)
    qint64 LastAlarmTag = 0; // MyLastAlarm's Tag: tick count of its last refresh
    MqttClientPlan mqttPlan;
    QString lastErrorText; // class name ": " message of the last exception that reached the policy
    std::unique_ptr<AlarmSide> alarms; // made after the windows above, freed before them
    std::shared_ptr<EditorSide> editor;

    QString configPath() const { return programFolder + QStringLiteral("Quantrove.mdb"); }

    // Opens ComPort as every serial port is opened (openSerialPort: "COMn"
    // mapped, DTR and RTS off); false when it cannot be opened.
    bool openComPort();
    // Applies a SerialSettings to ComPort (not opened).
    void configureComPort(const SerialSettings& s);

    static Shell* current(); // the running program's shell, for the exception policy
};

} // namespace qr
