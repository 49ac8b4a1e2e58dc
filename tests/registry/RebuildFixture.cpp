/*
 * Gives each test a configuration database made from the schema in a temporary folder, opened
 * under a connection name of its own, together with a file log and an installed manual clock.
 * TearDown undoes these in reverse order. Between the two, tests insert rows with `addRow`/`exec`,
 * call `rebuild` to run `ReloadModbus` over the database into `registry`, and call `takeLog` to
 * read only the log lines written since the previous call.
 */
#include "RebuildFixture.h"

#include "SchemaScript.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace qr::test {

void RebuildTest::SetUp()
{
    // The counter is static, so it is shared by every test in the process. Each SetUp takes the
    // next number, giving "rebuild-test-0", then "rebuild-test-1", and so on, so no two tests ever
    // reuse a connection name.
    static std::atomic<int> serial{0};
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
    QString error;
    ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, false, &error)) << error.toStdString();
    connection = QStringLiteral("rebuild-test-%1").arg(serial++);
    db = ConfigDatabase::open(connection, path);
    FileLog::open(dir.path(), QStringLiteral("quantrove"));
    Clock::install(&clock);
}

void RebuildTest::TearDown()
{
    Clock::install(nullptr);
    FileLog::close();
    // The fixture's handle is dropped before `ConfigDatabase::close`, so the fixture no longer
    // holds the connection when it is closed.
    db = QSqlDatabase();
    ConfigDatabase::close(connection);
}

int RebuildTest::addRow(const QString& table, const QVariantMap& columns)
{
    QStringList names, marks;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    // With no columns the row takes every default. Otherwise both lists follow the map's key
    // order, so {Notes:"A", DataType:"x"} gives "INSERT INTO T (DataType,Notes) VALUES (?,?)", and
    // the bind loop below walks the same order.
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : columns) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // Failures are EXPECTs, so the test goes on; the returned ID is then whatever `lastInsertId`
    // converts to.
    return q.lastInsertId().toInt();
}

int RebuildTest::addVariable(const QVariantMap& columns) { return addRow(QStringLiteral("TagVariable"), columns); }

void RebuildTest::exec(const QString& sql)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
}

void RebuildTest::rebuild() { ReloadModbus(db, registry, context); }

QStringList RebuildTest::takeLog()
{
    QFile f(FileLog::path());
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Starts at the offset where the last call stopped and stores the new end, so each line is
    // returned only once.
    f.seek(m_logRead);
    const QString text = QString::fromUtf8(f.readAll());
    m_logRead = f.pos();
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(QStringLiteral("; ")) + 2);
    return lines;
}

QStringList RebuildTest::texts(const ValueList& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.textAt(i);
    return out;
}

} // namespace qr::test
