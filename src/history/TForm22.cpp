/*
 * Edits the history-server fields of one configurasi row in a modal dialog. The constructor builds
 * the editors and fills them through loadRow. Each button first stores the editors with postRow
 * and then acts on edited(). Closing, by any path, ends in done. done stores the row, reads it
 * back, copies the result into the shared settings and retargets every module's history
 * connection.
 */
#include "history/TForm22.h"

#include "history/HistoryConnection.h"
#include "history/HistorySetup.h"
#include "history/TagItemRegistration.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/WheelNeedsFocus.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace qr {

namespace {
// Every read and write touches only the row with the lowest ID. With an empty table the read finds
// no row and the update changes nothing.
const QString RowFilter = QStringLiteral(" WHERE ID = (SELECT min(ID) FROM configurasi)");
}

TForm22::TForm22(QSqlDatabase config, HistoryServerSettings& settings, QWidget* parent)
    : QDialog(parent), m_config(std::move(config)), m_settings(settings)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("Database Log Configuration"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Setting Connection to MariaDB Database Server"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    Host = new QLineEdit(this);
    Port = new QSpinBox(this);
    // A port number fits 0 to 65535; the time-out editor is kept to 0 through 32767.
    Port->setRange(0, 65535);
    User = new QLineEdit(this);
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:42;}")); // "*"
    Direct = new QCheckBox(QStringLiteral("Direct Connection"), this);
    TimeOut = new QSpinBox(this);
    TimeOut->setRange(0, 32767);
    Database = new QLineEdit(this);
    form->addRow(QStringLiteral("IP Address :"), Host);
    form->addRow(QStringLiteral("Port Number :"), Port);
    form->addRow(QStringLiteral("User Name :"), User);
    form->addRow(QStringLiteral("Password :"), Password);
    form->addRow(QStringLiteral("Connection Status :"), Direct);
    form->addRow(QStringLiteral("Connection Time out :"), TimeOut);
    form->addRow(QStringLiteral("Database Name :"), Database);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* test = new QPushButton(QStringLiteral("Test Database Connection"), this);
    auto* create = new QPushButton(QStringLiteral("Create Database and Table's"), this);
    test->setObjectName(QStringLiteral("bsSkinButton26"));
    create->setObjectName(QStringLiteral("bsSkinButton27"));
    buttons->addWidget(test);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    connect(test, &QPushButton::clicked, this, [this] { bsSkinButton26Click(); });
    connect(create, &QPushButton::clicked, this, [this] { bsSkinButton27Click(); });
    // Runs last because loadRow writes into each editor, so all of them must exist first.
    loadRow();
}

void TForm22::loadRow()
{
    // When the query fails or finds no row, the editors keep what they hold, which here means the
    // empty values the constructor gave them.
    QSqlQuery q(m_config);
    if (!q.exec(QStringLiteral("SELECT MySQLHost, MySQLPort, MySQLUserName, MySQLPassword, MySQLDirect, SendTimeOut, "
                               "MySQLDatabaseName FROM configurasi")
                + RowFilter)
        || !q.next())
        return;
    // Columns are read by their position in the SELECT list, so the list and these indexes must
    // change together.
    Host->setText(q.value(0).toString());
    Port->setValue(q.value(1).toInt());
    User->setText(q.value(2).toString());
    Password->setText(q.value(3).toString());
    Direct->setChecked(q.value(4).toInt() != 0);
    TimeOut->setValue(q.value(5).toInt());
    Database->setText(q.value(6).toString());
}

// Reads the editors, not the table, so the result includes edits that are not yet stored.
HistoryServerSettings TForm22::edited() const
{
    HistoryServerSettings s;
    s.Server = Host->text();
    s.Port = Port->value();
    s.User = User->text();
    s.Password = Password->text();
    s.Direct = Direct->isChecked();
    s.ConnectionTimeOut = TimeOut->value();
    s.Database = Database->text();
    return s;
}

void TForm22::postRow()
{
    const HistoryServerSettings s = edited();
    QSqlQuery q(m_config);
    q.prepare(QStringLiteral("UPDATE configurasi SET MySQLHost = ?, MySQLPort = ?, MySQLUserName = ?, MySQLPassword = ?, "
                             "MySQLDirect = ?, SendTimeOut = ?, MySQLDatabaseName = ?")
              + RowFilter);
    q.addBindValue(s.Server);
    q.addBindValue(s.Port);
    q.addBindValue(s.User);
    q.addBindValue(s.Password);
    // Stored as 1 or 0; loadRow reads any non-zero value back as checked.
    q.addBindValue(s.Direct ? 1 : 0);
    q.addBindValue(s.ConnectionTimeOut);
    q.addBindValue(s.Database);
    // A failed update is only logged, and the caller goes on with the editors' values.
    if (!q.exec()) FileLog::write(QStringLiteral("History settings not stored: ") + q.lastError().text());
}

void TForm22::bsSkinButton26Click()
{
    // Stores first so that the row on file matches the settings being tested.
    postRow();
    history::TestConnection(edited(), Dialogs::instance());
}

void TForm22::bsSkinButton27Click()
{
    postRow();
    // Creation runs on the edited settings, and the logged variables are registered only when
    // CreateDatabase reports success.
    const HistoryServerSettings s = edited();
    if (history::CreateDatabase(s, Dialogs::instance()))
        // the new database names the logged variables at once
        history::RegisterLoggedVariables(m_config, s);
}

void TForm22::FormClose()
{
    postRow();
    // Reading the row back makes the settings copy what the table holds. If the update failed, the
    // stored values replace the edits; if this read fails as well, the edits are kept.
    loadRow();
    m_settings = edited();
    // Every name HistoryConnection lists is given the same settings.
    for (const QString& name : HistoryConnection::moduleConnectionNames()) HistoryConnection::configure(name, m_settings);
}

void TForm22::done(int result)
{
    // accept, reject and Escape all reach done, so FormClose runs before the base class closes the
    // dialog, and edits are stored even on Cancel.
    FormClose();
    QDialog::done(result);
}

} // namespace qr
