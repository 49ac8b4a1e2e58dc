/*
 * Points each test at a fresh file log and the shared database peer, then gives it helpers to
 * build the history database and read it back. SetUp installs the fixture's manual clock, opens
 * the log in a temporary folder and copies the peer's host, port, user and password into the
 * server settings. TearDown closes the log and uninstalls the clock, in the reverse order.
 * createHistory then builds the database through the settings, and select, count and logText read
 * its rows and the log file.
 */
#pragma once
// A history database made by the dialog's own operation on the throwaway
// MariaDB server, and a few readers for the tests.
#include "common/HistoryServerSettings.h"
#include "history/HistorySetup.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "peers/MariaDbPeer.h"
#include "peers/TempDir.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>

namespace qr::test {

class HistoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        FileLog::open(logDir.path(), QStringLiteral("quantrove"));
        settings.Server = peer.host();
        settings.Port = peer.port();
        settings.User = peer.user();
        settings.Password = peer.password();
        settings.Database = QStringLiteral("DataLog");
        settings.ConnectionTimeOut = 2;
    }
    void TearDown() override
    {
        FileLog::close();
        Clock::install(nullptr);
    }

    // Creates the history database through the dialog's operation.
    void createHistory(const QString& database = QStringLiteral("DataLog"))
    {
        settings.Database = database;
        ScriptedDialogs boxes;
        // ASSERT_TRUE in a void helper ends only this helper on failure; the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_TRUE(history::CreateDatabase(settings, boxes));
    }

    // Rows of a query on the history database, each as texts.
    QList<QStringList> select(const QString& sql, QString database = {})
    {
        if (database.isEmpty()) database = settings.Database;
        QList<QStringList> out;
        {
            // Every call adds and removes the same connection name, so select calls cannot be
            // nested.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("check"));
            peer.applyTo(db, database);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
                out << row;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return out;
    }
    // QList::value gives a default for a missing index, so a query that returns no rows counts as
    // 0.
    int count(const QString& sql) { return select(sql).value(0).value(0).toInt(); }

    QString logText()
    {
        QFile f(FileLog::path());
        // An unreadable log file reads as the empty text.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ManualClock clock;
    MariaDbPeer& peer = MariaDbPeer::shared();
    TempDir logDir{QStringLiteral("history-log")};
    HistoryServerSettings settings;
};

} // namespace qr::test
