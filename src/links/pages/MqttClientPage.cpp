/*
 * Builds the MQTT client settings page. Its line edits, spin boxes and check boxes come from the
 * Edits, Spins and Checks tables, each bound by object name to a column of the Broker row, and its
 * tabs show the broker's subscriptions, the stored topic list and a live monitor. enter loads the
 * Broker row, adding one when the table is empty, opens the lists and fills the widgets. save
 * checks the numbers and writes every widget back, and leave offers to save unsaved changes and
 * then closes everything. The monitor's open state switches the tabs and the text of the Open
 * button.
 */
#include "links/pages/MqttClientPage.h"

#include "common/AppException.h"
#include "links/mqtt/PayloadCipher.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/TableBinding.h"
#include "platform/UnsavedChanges.h"
#include "text/DateTimeFormat.h"
#include "text/NumberText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qr {

namespace {

// The edits and the Broker columns they show.
struct Field {
    // Looked up again through findChild, so it must be unique within the page.
    const char* name;   // object name
    const char* caption;
    // The Broker column that fill reads, settingsChanged compares and save writes.
    const char* column;
};
const Field Edits[] = {{"BrokerAddress", "Broker Address", "IPAddress"}, {"BrokerPort", "Broker Port", "PortNumber"},
                       {"ClientName", "Client Name", "ClientName"},       {"UserName", "User Name", "UserName"},
                       {"Password", "Password", "Password"},              {"CryptoKey1", "Payload Obfuscation Key 1", "CryptoKey1"},
                       {"CryptoKey2", "Payload Obfuscation Key 2", "CryptoKey2"}};
// Stored in the Broker row as 0 or 1; any nonzero stored value shows as checked.
const Field Checks[] = {{"WillRetain", "Will Retain", "WillRetain"}, {"WillQOS", "Will QoS", "WillQOS"},
                        {"WillFlag", "Will  Flag", "WillFlag"},      {"CleanSession", "Clean Session", "CleanSession"},
                        {"AutoReconnect", "Auto Reconnect", "AutoReconnect"}};
// When the spin boxes are made, QoS is limited to 0..2 and the others to 0..65535.
const Field Spins[] = {{"QoS", "QoS", "QoS"}, {"KeepAlive", "Keep Alive Interval", "KeepAlive"},
                       {"ConnectionTimeOut", "Connection Time Out", "ConnectionTimeOut"}};

// A cipher key: 0 is none; anything outside 1..9999 is refused.
int cipherKey(const QString& text)
{
    const int key = StrToInt(text);
    // Example: "0" passes as no key and "42" passes, while "10000" and "-1" throw EConvertError.
    if (key != 0 && !mqtt::validCipherKey(key))
        throw AppException(QStringLiteral("EConvertError"),
                           QStringLiteral("A payload obfuscation key must be 0 (none) or between %1 and %2")
                               .arg(mqtt::MinCipherKey)
                               .arg(mqtt::MaxCipherKey));
    return key;
}

} // namespace

// Three row sets cover the Broker, Subscriptions and MQTTTopics tables, keyed by BrokerID, ID and
// TopicID. The monitor gets the same connection, registry, banner and dialogs.
MqttClientPage::MqttClientPage(MqttClientPageHost host, QWidget* parent)
    : QWidget(parent),
      m_host(std::move(host)),
      m_broker(m_host.connectionName, QStringLiteral("Broker"), QStringLiteral("BrokerID"), this),
      m_subscriptions(m_host.connectionName, QStringLiteral("Subscriptions"), QStringLiteral("ID"), this),
      m_topics(m_host.connectionName, QStringLiteral("MQTTTopics"), QStringLiteral("TopicID"), this),
      m_monitor(new MqttMonitor({m_host.connectionName, m_host.registry, m_host.banner, m_host.dialogs}, this))
{
    setObjectName(QStringLiteral("MQTTClientPage"));
    // Subscriptions follow the current Broker row through BrokerID.
    m_subscriptions.setMaster(m_broker, QStringLiteral("BrokerID"));
    m_subscriptions.requireName(QStringLiteral("TopicName"), QStringLiteral("Topic Name"), TableRows::Blanks::Kept);
    // A new subscription starts with an empty topic, packet identifier 1 and QoS 0.
    m_subscriptions.onNewRecord = [](TableRows& t) {
        t.setValue(QStringLiteral("TopicName"), QString());
        t.setValue(QStringLiteral("PacketIdentifier"), 1);
        t.setValue(QStringLiteral("RequestedQoS"), 0);
    };
    // A new topic row is stamped with the current day count, and its numeric and text fields are
    // zeroed.
    m_topics.onNewRecord = [](TableRows& t) {
        t.setValue(QStringLiteral("TopicName"), QString());
        t.setValue(QStringLiteral("TimeStamp"), Clock::instance().now());
        for (const char* f : {"DUP", "QOS", "Retain", "MessageID", "CompID"}) t.setValue(QString::fromLatin1(f), 0);
        for (const char* f : {"Content", "Notes", "PublishName"}) t.setValue(QString::fromLatin1(f), QString());
    };

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("MQTT Client Configuration"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("MQTT Protocol Level 4"), this));
    auto* form = new QFormLayout;
    for (const Field& f : Edits) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.name));
        // The password is only masked on screen; save writes the text as typed, trimmed.
        if (QLatin1String(f.name) == QLatin1String("Password")) e->setEchoMode(QLineEdit::Password);
        // the payload cipher only scrambles; the page says so
        if (QLatin1String(f.column).startsWith(QLatin1String("CryptoKey")))
            e->setToolTip(QStringLiteral("0 for none, or 1 to 9999. Obfuscation, not encryption."));
        form->addRow(QString::fromLatin1(f.caption), e);
    }
    for (const Field& f : Spins) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(f.name));
        s->setRange(0, QLatin1String(f.name) == QLatin1String("QoS") ? 2 : 65535);
        form->addRow(QString::fromLatin1(f.caption), s);
    }
    auto* checks = new QHBoxLayout;
    for (const Field& f : Checks) {
        auto* c = new QCheckBox(QString::fromLatin1(f.caption), this);
        c->setObjectName(QString::fromLatin1(f.name));
        checks->addWidget(c);
    }
    form->addRow(checks);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("Save"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    m_openButton = new QPushButton(QStringLiteral("Open MQTT"), this);
    m_openButton->setObjectName(QStringLiteral("OpenMQTT"));
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(m_openButton);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { guarded([this] { cancel(); }); });
    connect(m_openButton, &QPushButton::clicked, this, [this] { guarded([this] { m_monitor->toggle(); }); });

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("MQTTTabs"));
    auto* subscribe = new QWidget(m_tabs);
    auto* sv = new QVBoxLayout(subscribe);
    m_subscriptions.setColumns({{QStringLiteral("TopicName"), QStringLiteral("Topic Name")},
                                {QStringLiteral("PacketIdentifier"), QStringLiteral("Packet Identifier")},
                                {QStringLiteral("RequestedQoS"), QStringLiteral("Requested QoS")}});
    auto* subsGrid = new RowsGrid(m_subscriptions, subscribe);
    subsGrid->setObjectName(QStringLiteral("SubscriptionGrid"));
    sv->addWidget(subsGrid);
    auto* subsNav = new RowsNavigator(m_subscriptions, subscribe);
    subsNav->setObjectName(QStringLiteral("SubscriptionNavigator"));
    sv->addWidget(subsNav);
    m_tabs->addTab(subscribe, QStringLiteral("Subscribe to topics"));
    // A null stamp shows as empty; otherwise the day count is shown as a date and time.
    auto dayCount = [](const QVariant& v) {
        return v.isNull() ? QString() : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v.toDouble());
    };
    m_topics.setColumns({{QStringLiteral("IdentifierID"), QStringLiteral("ID")},
                         {QStringLiteral("QOSID"), QStringLiteral("QoS")},
                         {QStringLiteral("TopicName"), QStringLiteral("Topic Name")},
                         {QStringLiteral("Message"), QStringLiteral("Message")},
                         {QStringLiteral("TimeStamp"), QStringLiteral("TimeStamp"), false, true, dayCount}});
    auto* topicGrid = new RowsGrid(m_topics, m_tabs);
    topicGrid->setObjectName(QStringLiteral("TopicGrid"));
    m_tabs->addTab(topicGrid, QStringLiteral("List topics from broker"));
    m_monitorList = new QTreeWidget(m_tabs);
    m_monitorList->setObjectName(QStringLiteral("MonitorList"));
    m_monitorList->setRootIsDecorated(false);
    m_monitorList->setHeaderLabels({QStringLiteral("             MQTT Topic Name"), QStringLiteral("                Message"),
                                    QStringLiteral("ID"), QStringLiteral("QoS"), QStringLiteral("Time Stamp")});
    m_monitorList->setColumnWidth(0, 260);
    m_monitorList->setColumnWidth(1, 260);
    m_tabs->addTab(m_monitorList, QStringLiteral("MQTT Monitor"));
    // Tab indices 0, 1 and 2 follow the order in which the tabs were added. The monitor tab stays
    // hidden until the monitor opens.
    m_tabs->setTabVisible(2, false);
    layout->addWidget(m_tabs, 1);

    connect(m_monitor, &MqttMonitor::rowsChanged, this, &MqttClientPage::showMonitorRows);
    // While the monitor is open, the subscription and topic tabs are disabled and the monitor tab
    // is brought forward.
    connect(m_monitor, &MqttMonitor::openChanged, this, [this](bool open) {
        m_openButton->setText(open ? QStringLiteral("Close MQTT") : QStringLiteral("Open MQTT"));
        m_tabs->setTabVisible(2, open);
        m_tabs->setTabEnabled(0, !open);
        m_tabs->setTabEnabled(1, !open);
        if (open) m_tabs->setCurrentIndex(2);
    });
    // The lists are reopened only while the Broker row set is active.
    connect(m_monitor, &MqttMonitor::closed, this, [this] {
        guarded([this] {
            m_tabs->setCurrentIndex(0);
            if (m_broker.active()) openLists();
        });
    });
}

MqttClientPage::~MqttClientPage()
{
    // The monitor is shut down before the page's members and child objects are destroyed.
    m_monitor->shutDown();
}

// These lookups return null for an unknown name. fill, settingsChanged and save call them only
// with names from the field tables, whose widgets the constructor made.
QLineEdit* MqttClientPage::edit(const QString& name) const { return findChild<QLineEdit*>(name); }
QCheckBox* MqttClientPage::check(const QString& name) const { return findChild<QCheckBox*>(name); }
QSpinBox* MqttClientPage::spin(const QString& name) const { return findChild<QSpinBox*>(name); }

void MqttClientPage::openLists()
{
    // A Broker row without a key binds -1 to the filter instead of null.
    m_subscriptions.setFilter(QStringLiteral("BrokerID = ?"), {m_broker.key().isNull() ? QVariant(-1) : m_broker.key()});
    m_subscriptions.open();
    // In SQL, TopicName > '' leaves out both empty and null topic names.
    m_topics.setFilter(QStringLiteral("TopicName > ''"), {});
    m_topics.open();
}

void MqttClientPage::enter()
{
    // Closing first makes open reload the Broker row.
    m_broker.close();
    m_broker.open();
    if (m_broker.isEmpty()) {
        // a new Broker row takes the table's defaults: no broker address, so
        // no client is made until one is set
        m_broker.append();
        m_broker.post();
    }
    openLists();
    // On entry the widgets show trimmed values, while cancel refills them untrimmed.
    fill(true);
}

void MqttClientPage::leave()
{
    // settingsChanged is evaluated before the call, while the Broker row is still open. The row
    // sets close only afterwards.
    askToSaveChanges(boxesOr(m_host.dialogs), QStringLiteral("MQTT Client Configuration"), settingsChanged(),
                     [this] { save(); }, [this] { cancel(); });
    m_subscriptions.close(); // a typed row that cannot be stored keeps the page
    m_monitor->shutDown();
    m_topics.close();
    m_broker.close();
}

void MqttClientPage::fill(bool trimmed)
{
    if (!m_broker.active()) m_broker.open();
    for (const Field& f : Edits) {
        const QString v = m_broker.value(QString::fromLatin1(f.column)).toString();
        edit(QString::fromLatin1(f.name))->setText(trimmed ? v.trimmed() : v);
    }
    // Any nonzero column value checks the box.
    for (const Field& f : Checks) check(QString::fromLatin1(f.name))->setChecked(m_broker.value(QString::fromLatin1(f.column)).toInt() != 0);
    for (const Field& f : Spins) spin(QString::fromLatin1(f.name))->setValue(m_broker.value(QString::fromLatin1(f.column)).toInt());
}

void MqttClientPage::cancel() { fill(false); }

bool MqttClientPage::settingsChanged() const
{
    // Without an active, non-empty Broker row nothing counts as changed, so leave asks nothing.
    if (!m_broker.active() || m_broker.isEmpty()) return false;
    const auto stored = [this](const char* column) { return m_broker.value(QString::fromLatin1(column)); };
    // Both sides are trimmed, so a value that differs only in surrounding spaces, such as one left
    // untrimmed by cancel, is not a change.
    for (const Field& f : Edits)
        if (edit(QString::fromLatin1(f.name))->text().trimmed() != stored(f.column).toString().trimmed()) return true;
    for (const Field& f : Checks)
        if (check(QString::fromLatin1(f.name))->isChecked() != (stored(f.column).toInt() != 0)) return true;
    for (const Field& f : Spins)
        if (spin(QString::fromLatin1(f.name))->value() != stored(f.column).toInt()) return true;
    return false;
}

void MqttClientPage::save()
{
    // The missing-address flag is raised first and lowered only after a successful post with a
    // non-empty IPAddress. An early return or a throw below therefore leaves it raised.
    if (m_host.setBrokerAddressMissing) m_host.setBrokerAddressMissing(true);
    if (!m_broker.active()) m_broker.open();
    if (m_broker.isEmpty()) return;
    m_subscriptions.leaveRow(); // what "Save" says it saved includes the typed subscription
    m_broker.edit();
    // every number is read before anything is written
    const int port = StrToInt(edit(QStringLiteral("BrokerPort"))->text().trimmed());
    if (port < 0 || port > 65535)
        throw AppException(QStringLiteral("ERangeError"), QStringLiteral("%1 is not a valid port number").arg(port));
    const int key1 = cipherKey(edit(QStringLiteral("CryptoKey1"))->text().trimmed());
    const int key2 = cipherKey(edit(QStringLiteral("CryptoKey2"))->text().trimmed());
    // The four text columns are found in Edits by object name. The port and the cipher keys are
    // written below as the numbers already checked.
    for (const char* f : {"BrokerAddress", "ClientName", "UserName", "Password"}) {
        const Field* field = nullptr;
        for (const Field& e : Edits)
            if (QLatin1String(e.name) == QLatin1String(f)) field = &e;
        // Text values are stored trimmed.
        m_broker.setValue(QString::fromLatin1(field->column), edit(QString::fromLatin1(f))->text().trimmed());
    }
    m_broker.setValue(QStringLiteral("PortNumber"), port);
    m_broker.setValue(QStringLiteral("CryptoKey1"), key1);
    m_broker.setValue(QStringLiteral("CryptoKey2"), key2);
    // Spin values are stored as shown, and check boxes as 1 or 0.
    for (const Field& f : Spins) m_broker.setValue(QString::fromLatin1(f.column), spin(QString::fromLatin1(f.name))->value());
    for (const Field& f : Checks)
        m_broker.setValue(QString::fromLatin1(f.column), check(QString::fromLatin1(f.name))->isChecked() ? 1 : 0);
    m_broker.post();
    // The address is read back from the posted row, so a blank address leaves the flag raised.
    if (!m_broker.value(QStringLiteral("IPAddress")).toString().isEmpty() && m_host.setBrokerAddressMissing)
        m_host.setBrokerAddressMissing(false);
    // Reached only when every step above succeeded.
    boxesOr(m_host.dialogs).message(BoxKind::Information, QStringLiteral("Save Data Configuration"));
}

void MqttClientPage::showMonitorRows()
{
    // Rebuilds the whole list from the monitor's rows on each rowsChanged signal rather than
    // updating single items.
    m_monitorList->clear();
    for (const MonitorRow& r : m_monitor->rows())
        m_monitorList->addTopLevelItem(new QTreeWidgetItem(
            QStringList{r.topic, r.message, QString::number(r.id), QString::number(r.qos), r.time}));
}

} // namespace qr
