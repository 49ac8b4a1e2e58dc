#pragma once
// The MQTT client page of the variable editor ("MQTT Client Configuration"):
// the Broker row's settings in plain edits with "Save" and "Cancel", the
// subscription plan (Subscriptions), the topics seen (MQTTTopics), and the
// monitor. The variable editor shows it with enter() and leaves it with
// leave(); a new client is made from the saved settings at the next start
// or "Run Quantrove".
#include "links/pages/MqttMonitor.h"
#include "platform/TableRows.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace qr {

struct MqttClientPageHost {
    QString connectionName;
    const VariableRegistry* registry = nullptr;          // the monitor deciphers with the variables' keys
    std::function<void(const QString&)> banner;          // the alarm banner
    Dialogs* dialogs = nullptr;
    std::function<void(bool)> setBrokerAddressMissing;   // the main window's flag
};

class MqttClientPage : public QWidget {
    Q_OBJECT
public:
    explicit MqttClientPage(MqttClientPageHost host, QWidget* parent = nullptr);
    ~MqttClientPage() override;

    // From the variable list: the Broker row (made with its defaults when the
    // table is empty) fills the edits; the lists are opened.
    void enter();
    // Back to the variable list: settings typed and not saved ask whether
    // to save them (Cancel throws StayWithChanges and the page stays), a
    // typed subscription is stored (a failure throws and the page stays),
    // an open monitor disconnects; Broker is closed.
    void leave();
    // The edits differ from the stored Broker row.
    bool settingsChanged() const;
    // "Save": the subscription being typed is stored, then every column from
    // its edit; a number that does not read as an integer ends the save
    // before the Broker row is written.
    void save();
    // "Cancel": the edits show the stored row again.
    void cancel();

    TableRows& broker() { return m_broker; }
    TableRows& subscriptions() { return m_subscriptions; }
    TableRows& topics() { return m_topics; }
    MqttMonitor& monitor() { return *m_monitor; }
    QPushButton* monitorButton() const { return m_openButton; }
    QLineEdit* edit(const QString& name) const;
    QCheckBox* check(const QString& name) const;
    QSpinBox* spin(const QString& name) const;

private:
    void fill(bool trimmed);
    void openLists();
    void showMonitorRows();

    MqttClientPageHost m_host;
    TableRows m_broker;
    TableRows m_subscriptions;
    TableRows m_topics;
    MqttMonitor* m_monitor;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_openButton = nullptr;
    QTreeWidget* m_monitorList = nullptr;
};

} // namespace qr
