#pragma once
// A program folder with a new configuration database, a shell on it, and the
// scripted dialogs, recorded notices and fixed clock that tests read back.
#include "SchemaScript.h"
#include "history/TagItemRegistration.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "shell/ExceptionPolicy.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

namespace qr::test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
        prepareWebEngine(); // the data-log viewer's map page is a web view
        return new QApplication(argc, argv);
    }();
    return *a;
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        clock.setNow(46369.5); // 2026-12-13 12:00
        Clock::install(&clock);
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
        notices = std::make_shared<RecordedNotices>();
        Notices::install(notices);
        // a history server nobody listens on, unless a test says otherwise
        qputenv("QR_TEST", "1");
    }

    void TearDown() override
    {
        shell.reset();
        ConfigDatabase::close(DashboardConnection);
        ConfigDatabase::close(QStringLiteral("fixture"));
        FileLog::close();
        Clock::install(nullptr);
        setExceptionPolicy({});
    }

    // Rows to add before the start; one statement per entry.
    void sql(const QString& statements) { sqlIn(dir.path(), statements); }
    // The same in another program folder (one with the companion server,
    // say), whose configuration database is made first when it has none.
    void sqlIn(const QString& folder, const QString& statements)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        if (!QFileInfo::exists(path))
            ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, false, &error)) << error.toStdString();
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("fixture"), path);
        ASSERT_TRUE(schema::runScript(db, statements, &error)) << error.toStdString();
        ConfigDatabase::close(QStringLiteral("fixture"));
    }

    // folder: the program folder, the fixture's own unless a test brings one
    Shell& makeShell(const QString& folder = {})
    {
        shell = std::make_unique<Shell>(folder.isEmpty() ? dir.path() : folder);
        installExceptionPolicy(*shell, [this](int code) { endedWith = code; });
        // no offline notices, windows or program end from the machine the tests run on
        shell->windows.online = [] { return true; };
        shell->windows.endProgram = [this] { programEnded = true; };
        return *shell;
    }

    // A start, and the history server's answer to its probe (which the
    // start waits for only briefly).
    int start(StartupOptions options = {})
    {
        if (!shell) makeShell();
        Startup s(*shell);
        const int done = s.run(options);
        if (shell->tagItems && shell->tagItems->waitIdle(30000))
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        return done;
    }

#ifdef QR_PROGRAM
    // The program itself, in a process of its own, on this fixture's program folder.
    void startProgram(QProcess& program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUANTROVE_HOME", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QR_PROGRAM), {});
    }
    // The same, ended by kill -9 (an abrupt end) when what this returns goes
    // out of scope, unless it ended by itself before.
    [[nodiscard]] auto startProgramKilledAtScopeEnd(QProcess& program) const
    {
        startProgram(program);
        return qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGKILL);
            program.waitForFinished();
        });
    }
#endif

    QString logText() const
    {
        QFile f(dir.filePath("LOG/quantrove.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A box was shown whose text holds this (a database error adds its own words).
    bool boxContains(const QString& part) const
    {
        for (const auto& b : dialogs->shown)
            if (b.text.contains(part)) return true;
        return false;
    }

    QVariant value(const QString& query)
    {
        QSqlQuery q(shell->main->DASHBOARD());
        EXPECT_TRUE(q.exec(query)) << query.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<RecordedNotices> notices;
    std::unique_ptr<Shell> shell;
    int endedWith = -1;
    bool programEnded = false;
};

} // namespace qr::test
