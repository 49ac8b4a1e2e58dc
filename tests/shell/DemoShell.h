#pragma once
// The program started on the demo configuration in a folder of its own, as
// the screenshot programs use it: the built-in broker is switched off (its
// fixed port may be taken on the test machine). Null when a step failed;
// the reason is printed.
#include "SchemaScript.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "shell/ExceptionPolicy.h"
#include "shell/Shell.h"
#include "shell/Startup.h"

#include <QDir>
#include <cstdio>
#include <functional>
#include <memory>

namespace qr::test {

// ended receives the exit code should the exception policy end the program.
// prepare, when given, runs on the made folder before the program starts
// (as `make run` starts the demo's servers first); false stops there.
inline std::unique_ptr<Shell> startDemoShell(const QString& folder, int& ended,
                                             const std::function<bool(const QString&)>& prepare = {})
{
    QString error;
    const QString file = QDir(folder).filePath(QStringLiteral("Quantrove.mdb"));
    if (!schema::createDatabase(file, schema::Kind::Config, true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("demo-setup"), file);
        const bool off = schema::runScript(db, QStringLiteral("UPDATE TagInit SET EnableMQTTBroker = 0;"), &error);
        db = QSqlDatabase();
        ConfigDatabase::close(QStringLiteral("demo-setup"));
        if (!off) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return nullptr;
        }
    }
    if (prepare && !prepare(folder)) {
        std::fprintf(stderr, "preparing the demo folder failed\n");
        return nullptr;
    }
    Dialogs::install(std::make_shared<ScriptedDialogs>());
    auto shell = std::make_unique<Shell>(folder);
    installExceptionPolicy(*shell, [&ended](int code) { ended = code; });
    Startup startup(*shell);
    if (startup.run() != int(startup.steps().size()) || ended >= 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(shell->lastErrorText));
        return nullptr;
    }
    return shell;
}

} // namespace qr::test
