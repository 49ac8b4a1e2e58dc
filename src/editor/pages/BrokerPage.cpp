/*
 * Builds the MQTT broker settings page. One TagInit row, kept in edit mode from enter() on, feeds
 * the enable box, the port box and the read-only listen address. TagUser rows fill the user grid
 * and its navigator. Bound fields and the port box write into that pending settings edit, which
 * only save() posts and leavePage() asks about. Typed passwords never reach the grid's model: the
 * delegate hands them to setPassword, which stores a hash in the user row. enter() opens both
 * tables and fills the host fields, so it runs before the page is shown.
 */
#include "editor/pages/BrokerPage.h"

#include "editor/pages/PageSwitch.h"
#include "platform/ExceptionGuard.h"
#include "platform/PasswordHash.h"
#include "platform/TableBinding.h"
#include "platform/UnsavedChanges.h"
#include "text/HostAddress.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

namespace qr {

namespace {

// The password cell: an empty masked editor; a typed text becomes the hash.
class PasswordDelegate : public QStyledItemDelegate {
public:
    // The page is the delegate's parent, so the page deletes it and the kept reference outlives
    // every use.
    PasswordDelegate(BrokerPage& page) : QStyledItemDelegate(&page), m_page(page) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The editor starts empty because setEditorData copies nothing into it, so a stored hash
        // is never put into an editor.
        auto* e = new QLineEdit(parent);
        e->setEchoMode(QLineEdit::Password);
        return e;
    }
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // The model is bypassed and the text goes to the page. An editor left empty keeps the stored
    // password as it is.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        if (!text.isEmpty()) guarded([&] { m_page.setPassword(index.row(), text); });
    }

private:
    BrokerPage& m_page;
};

} // namespace

BrokerPage::BrokerPage(EditorContext& context, QWidget* parent)
    : EditorPage(context, parent),
      m_users(context.connectionName, QStringLiteral("TagUser"), QStringLiteral("UserID"), this),
      m_settings(context.connectionName, QStringLiteral("TagInit"), QStringLiteral("ID"), this)
{
    setObjectName(QStringLiteral("PageBroker"));
    // The default lookup can be replaced before enter() runs.
    localHost = [](QString& host, QString& address, QString& error) { return LocalHostAddress(host, address, error); };
    m_users.requireName(QStringLiteral("UserName"), QStringLiteral("User Name"));
    m_users.onNewRecord = [](TableRows& t) {
        t.setValue(QStringLiteral("UserName"), QString());
        t.setValue(QStringLiteral("UserPassword"), QString());
        t.setValue(QStringLiteral("CanWrite"), 0);
    };

    auto* layout = new QVBoxLayout(body());
    auto* title = new QLabel(QStringLiteral("MQTT Broker Confiiguration"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    auto* enabled = new QCheckBox(QStringLiteral("Enabled MQTT Broker"), this);
    enabled->setObjectName(QStringLiteral("EnableMQTTBroker"));
    bindCheckBox(enabled, m_settings, QStringLiteral("EnableMQTTBroker"));
    form->addRow(QStringLiteral("Status :"), enabled);
    auto* port = new QSpinBox(this);
    port->setObjectName(QStringLiteral("MQTTBrokerPort"));
    port->setRange(1, 65535);
    QPointer<QSpinBox> p = port;
    // The signal blocker keeps valueChanged quiet, so showing the stored port never writes it back
    // into the settings edit and never marks it changed.
    auto showPort = [this, p] {
        if (!p) return;
        const QSignalBlocker block(p);
        p->setValue(m_settings.value(QStringLiteral("MQTTBrokerPort")).toInt());
    };
    connect(&m_settings, &TableRows::currentChanged, port, showPort);
    connect(&m_settings, &QAbstractItemModel::modelReset, port, showPort);
    // Each port the user sets goes straight into the pending edit; only save() stores it.
    connect(port, &QSpinBox::valueChanged, this, [this](int v) { m_settings.setValue(QStringLiteral("MQTTBrokerPort"), v); });
    form->addRow(QStringLiteral("Port Number :"), port);
    m_ip = new QLineEdit(this);
    m_ip->setObjectName(QStringLiteral("myIP"));
    m_ip->setReadOnly(true);
    form->addRow(QStringLiteral("IP Address :"), m_ip);
    // where the broker takes connections: the stored listen address, or
    // every interface of this machine while it is empty
    m_listen = new QLineEdit(this);
    m_listen->setObjectName(QStringLiteral("ListenAddress"));
    m_listen->setReadOnly(true);
    QPointer<QLineEdit> listen = m_listen;
    // The address is trimmed first, so one of blanks only counts as empty.
    auto showListen = [this, listen] {
        if (!listen) return;
        const QString address = m_settings.value(QStringLiteral("MQTTBrokerAddress")).toString().trimmed();
        listen->setText(address.isEmpty() ? QStringLiteral("Every interface of this machine") : address);
    };
    connect(&m_settings, &TableRows::currentChanged, m_listen, showListen);
    connect(&m_settings, &QAbstractItemModel::modelReset, m_listen, showListen);
    form->addRow(QStringLiteral("Listens On :"), m_listen);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("MyHost"));
    m_host->setReadOnly(true);
    form->addRow(QStringLiteral("Host Name :"), m_host);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral(" Authorized User List"), this));
    // The password column shows eight asterisks for any stored hash and nothing for an empty one,
    // so neither the hash nor the length of the password shows.
    m_users.setColumns({{QStringLiteral("UserName"), QStringLiteral("User Name")},
                        {QStringLiteral("UserPassword"), QStringLiteral("Password"), false, false,
                         [](const QVariant& v) { return v.toString().isEmpty() ? QString() : QStringLiteral("********"); }},
                        {QStringLiteral("CanWrite"), QStringLiteral("Publisher"), true, false, {}}});
    auto* grid = new RowsGrid(m_users, this);
    grid->setObjectName(QStringLiteral("UserGrid"));
    // Column 1 is the password column, the second one listed above.
    grid->setItemDelegateForColumn(1, new PasswordDelegate(*this));
    layout->addWidget(grid, 1);
    auto* usersNav = new RowsNavigator(m_users, this);
    usersNav->setObjectName(QStringLiteral("UserNavigator"));
    layout->addWidget(usersNav);
    auto* saveButton = new QPushButton(QStringLiteral("Save Configuration"), this);
    saveButton->setObjectName(QStringLiteral("SaveConfiguration"));
    connect(saveButton, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    layout->addWidget(saveButton, 0, Qt::AlignLeft);

    // ClientList: one row per connection of the built-in broker, as its
    // model keeps them
    if (QAbstractItemModel* clients = context.brokerClients) {
        // This list exists only when the context has a broker client model. QTreeView does not own
        // the model it shows.
        auto* list = new QTreeView(this);
        list->setObjectName(QStringLiteral("ClientList"));
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setModel(clients);
        // more columns than the page is wide: the list scrolls sideways
        // and no column stretches to its edge
        list->header()->setStretchLastSection(false);
        layout->addWidget(list, 1);
    }

    showPanelPage = [this] { showEditorPage(this, QStringLiteral("PagePanel")); };
}

bool BrokerPage::enter()
{
    // Closing and opening again reloads the user rows from the table.
    m_users.close();
    m_users.open();
    // An edit left unsaved from an earlier visit is dropped here, so the page opens on the stored
    // settings.
    if (m_settings.editing()) m_settings.cancel(); // only "Save" stores it
    m_settings.close();
    m_settings.open();
    // From here on each bound field writes into this one pending edit until save() or leavePage()
    // settles it.
    m_settings.edit();
    QString host, address, error;
    // On failure the tables are already open, the error text is not shown, and the host fields
    // keep their old text.
    if (!localHost(host, address, error)) return false;
    m_ip->setText(address);
    m_host->setText(host);
    return true;
}

void BrokerPage::save()
{
    if (!m_settings.editing()) return;
    // The user row is settled first, so its changes are not lost when the page switches below.
    m_users.leaveRow();
    m_settings.post();
    if (showPanelPage) showPanelPage();
}

void BrokerPage::leavePage()
{
    m_users.leaveRow();
    // The question is asked only when the settings changed: the first callback posts them, the
    // second cancels them.
    askToSaveChanges(context().boxes(), QStringLiteral("Broker Config"), m_settings.changed(), [this] { m_settings.post(); },
                     [this] { m_settings.cancel(); });
}

void BrokerPage::closePage()
{
    // Nothing reopens them here: the editor's connection may be closing (the quit).
    m_users.close();
    // A pending settings edit is cancelled, never posted, when the editor closes.
    if (m_settings.editing()) m_settings.cancel();
    m_settings.close();
}

void BrokerPage::setPassword(int row, const QString& password)
{
    // moving to the row it is on would leave it: a new row nobody changed yet
    // would go, and the password with it onto its neighbour
    if (row != m_users.current()) m_users.setCurrent(row);
    m_users.setValue(QStringLiteral("UserPassword"), PasswordHash::make(password));
}

} // namespace qr
