// The line `make run` prints about the demo's built-in MQTT broker
// (quantrove-newdb broker-line): read from the demo folder's configuration
// with the program's own readers, also after the README's steps to open the
// broker to other machines; a broker the program will not start is told as
// such, with its cause; the password is named only while it is the
// published one.
#include "peers/Ports.h"
#include "peers/TempDir.h"
#include "platform/PasswordHash.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace qr::test {
namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll()).trimmed();
}

void change(const QString& config, const QString& statements)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-broker"));
    db.setDatabaseName(config);
    ASSERT_TRUE(db.open());
    for (const QString& statement : statements.split(QLatin1Char(';'))) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
    }
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("demo-broker"));
}

TEST(DemoBrokerLine, SaysWhatTheProgramWillDo)
{
    const QString hashOfDemo = PasswordHash::make(QStringLiteral("demo"));
    const QString hashOfOther = PasswordHash::make(QStringLiteral("pa55 word"));
    // every case listens on a port of its own, so a broker of another test
    // on the demo's port changes nothing here; one case meets a held port
    const quint16 port = freeTcpPort();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, freeTcpPort()));
    const QString p = QString::number(port);
    const QString held = QString::number(holder.serverPort());
    const struct {
        QString change;
        QString line;
    } cases[] = {
        {{}, "demo: built-in MQTT broker on 127.0.0.1:" + p + " (this machine only), login demo, password demo (may write)"},
        // the program stores the hash at the first login
        {QStringLiteral("UPDATE TagUser SET UserPassword = '%1'").arg(hashOfDemo),
         "demo: built-in MQTT broker on 127.0.0.1:" + p + " (this machine only), login demo, password demo (may write)"},
        // the README's steps: a password of one's own, no writes, every interface
        {QStringLiteral("UPDATE TagUser SET UserPassword = '%1', CanWrite = 0;"
                        "UPDATE TagInit SET MQTTBrokerAddress = ''").arg(hashOfOther),
         "demo: built-in MQTT broker on every interface, port " + p + ", login demo, a password of your own (may only read)"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = ' 127.0.0.1 '"),
         "demo: built-in MQTT broker on 127.0.0.1:" + p + " (this machine only), login demo, password demo (may write)"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = '::1'"),
         "demo: built-in MQTT broker on [::1]:" + p + " (this machine only), login demo, password demo (may write)"},
        // what the program refuses is not promised
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = 'localhost'"),
         "demo: the built-in MQTT broker does not start on port " + p + ": the listen address \"localhost\" is no IP address"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = '192.0.2.1'"),
         "demo: the built-in MQTT broker does not start on port " + p + ": the address 192.0.2.1 is not an address of this machine"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerPort = ") + held,
         "demo: the built-in MQTT broker does not start on port " + held + ": The bound address is already in use"},
        // an empty port is the program's 1883, a stored 'False' is off
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerPort = NULL, MQTTBrokerAddress = '192.0.2.1'"),
         "demo: the built-in MQTT broker does not start on port 1883: the address 192.0.2.1 is not an address of this machine"},
        {QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 'False'"), "demo: the built-in MQTT broker is off"},
        {QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 0"), "demo: the built-in MQTT broker is off"},
        {QStringLiteral("DELETE FROM TagUser"),
         "demo: built-in MQTT broker on 127.0.0.1:" + p + " (this machine only), no login demo"},
        {QStringLiteral("DROP TABLE TagUser"),
         "demo: the built-in MQTT broker does not start on port " + p
             + ": the user table TagUser is missing from the configuration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.toStdString());
        TempDir dir(QStringLiteral("demo-broker"));
        const QString config = dir.file(QStringLiteral("Quantrove.mdb"));
        ASSERT_EQ(QProcess::execute(QStringLiteral(QR_NEWDB), {QStringLiteral("config"), config, QStringLiteral("--demo")}), 0);
        change(config, QStringLiteral("UPDATE TagInit SET MQTTBrokerPort = ") + p
                           + (c.change.isEmpty() ? QString() : QStringLiteral(";") + c.change));
        EXPECT_EQ(run(QStringLiteral(QR_NEWDB), {QStringLiteral("broker-line"), config}).toStdString(), c.line.toStdString());
    }
}

} // namespace
} // namespace qr::test
