// The line `make run` prints about the demo's built-in MQTT broker
// (tools/demo_broker_line.py): read from the demo folder's configuration as
// the program will use it, also after the README's steps to open the broker
// to other machines; the password is named only while it is the published one.
#include "peers/TempDir.h"
#include "platform/PasswordHash.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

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

TEST(DemoBrokerLine, SaysWhatTheDemoConfigurationSays)
{
    const QString hashOfDemo = PasswordHash::make(QStringLiteral("demo"));
    const QString hashOfOther = PasswordHash::make(QStringLiteral("pa55 word"));
    const struct {
        QString change;
        const char* line;
    } cases[] = {
        {{}, "demo: built-in MQTT broker on 127.0.0.1:1884 (this machine only), login demo, password demo (may write)"},
        // the program stores the hash at the first login
        {QStringLiteral("UPDATE TagUser SET UserPassword = '%1'").arg(hashOfDemo),
         "demo: built-in MQTT broker on 127.0.0.1:1884 (this machine only), login demo, password demo (may write)"},
        // the README's steps: a password of one's own, no writes, every interface
        {QStringLiteral("UPDATE TagUser SET UserPassword = '%1', CanWrite = 0;"
                        "UPDATE TagInit SET MQTTBrokerAddress = ''").arg(hashOfOther),
         "demo: built-in MQTT broker on every interface, port 1884, login demo, a password of your own (may only read)"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = ' 10.1.2.3 ', MQTTBrokerPort = 18830"),
         "demo: built-in MQTT broker on 10.1.2.3:18830, login demo, password demo (may write)"},
        {QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = '::1'"),
         "demo: built-in MQTT broker on [::1]:1884 (this machine only), login demo, password demo (may write)"},
        {QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 0"), "demo: the built-in MQTT broker is off"},
        {QStringLiteral("DELETE FROM TagUser"), "demo: built-in MQTT broker on 127.0.0.1:1884 (this machine only), no login demo"},
        {QStringLiteral("DROP TABLE TagUser"),
         "demo: built-in MQTT broker on 127.0.0.1:1884 (this machine only); the configuration has no user table TagUser, "
         "so the broker does not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.toStdString());
        TempDir dir(QStringLiteral("demo-broker"));
        const QString config = dir.file(QStringLiteral("Quantrove.mdb"));
        ASSERT_EQ(QProcess::execute(QStringLiteral(QR_NEWDB), {QStringLiteral("config"), config, QStringLiteral("--demo")}), 0);
        if (!c.change.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-broker"));
            db.setDatabaseName(config);
            ASSERT_TRUE(db.open());
            for (const QString& statement : c.change.split(QLatin1Char(';'))) {
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            }
            db = {};
            QSqlDatabase::removeDatabase(QStringLiteral("demo-broker"));
        }
        EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QR_SOURCE_DIR "/tools/demo_broker_line.py"), config})
                      .toStdString(),
                  c.line);
    }
}

} // namespace
} // namespace qr::test
