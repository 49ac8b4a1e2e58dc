// quantrove-newdb: creates a new, empty configuration or companion database.
//
//   quantrove-newdb config <file> [--demo]      a new "Quantrove.mdb"
//   quantrove-newdb companion <file> [--demo]   a new "TALVO.mdb"
//   quantrove-newdb history <host> <port> <user> <database>
//       the history database on a MariaDB/MySQL server, made by the program's
//       own schema code; the password comes from the environment variable
//       QUANTROVE_HISTORY_PASSWORD (never from the command line, which other
//       users may read). Tables that exist are kept; only what is missing is made.
//   quantrove-newdb broker-line <file>
//       the line `make run` prints about the demo's built-in MQTT broker, read
//       from that configuration database (opened read-only) as the program
//       reads it.
//
// Exit codes: 0 created, 1 usage or failure, 2 the file exists (left untouched).
#include "BrokerLine.h"
#include "SchemaScript.h"
#include "common/HistoryServerSettings.h"
#include "history/HistorySetup.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: quantrove-newdb config|companion <file> [--demo]\n"
                 "       quantrove-newdb history <host> <port> <user> <database>\n"
                 "       quantrove-newdb broker-line <file>\n"
                 "  config     a new configuration database (Quantrove.mdb)\n"
                 "  companion  a new companion database (TALVO.mdb)\n"
                 "  --demo     also load the demo rows\n"
                 "  history    the history database on a MariaDB server (password in\n"
                 "             QUANTROVE_HISTORY_PASSWORD); existing tables are kept\n"
                 "  broker-line  where the built-in MQTT broker of that configuration\n"
                 "             database will listen, and its demo login\n"
                 "An existing file is never overwritten (exit code 2).\n");
    return 1;
}

// The schema code's boxes become terminal lines; its one question (drop the
// tables that exist?) is always answered no, so rows are never lost here.
// Whether it got through is its own answer: a database that exists already
// is reported in a box, and the tables are still made.
class TerminalDialogs : public qr::Dialogs {
public:
    void message(qr::BoxKind kind, const QString& text) override
    {
        std::fprintf(kind == qr::BoxKind::Error ? stderr : stdout, "%s\n", qPrintable(text));
    }
    qr::Answer ask(const QString&, bool) override { return qr::Answer::No; }
    QString saveFileName(const QString&, const QString&) override { return {}; }
};

int createHistory(const QStringList& args)
{
    bool portOk = false;
    qr::HistoryServerSettings s;
    s.Server = args[1];
    s.Port = args[2].toInt(&portOk);
    s.User = args[3];
    s.Database = args[4];
    s.Password = qEnvironmentVariable("QUANTROVE_HISTORY_PASSWORD");
    s.ConnectionTimeOut = 5;
    if (!portOk || s.Port <= 0 || s.Port > 65535) return usage();
    TerminalDialogs dialogs;
    return qr::history::CreateDatabase(s, dialogs) ? 0 : 1;
}

int printBrokerLine(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        std::fprintf(stderr, "quantrove-newdb: %s does not exist\n", qPrintable(file));
        return 1;
    }
    QString line;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("broker-line"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        line = db.open() ? qr::tools::brokerLine(db)
                         : QStringLiteral("demo: the built-in MQTT broker's settings could not be read (%1)").arg(db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("broker-line"));
    std::printf("%s\n", qPrintable(line));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        usage();
        return 0;
    }
    if (args.size() == 5 && args[0] == QLatin1String("history")) return createHistory(args);
    if (args.size() == 2 && args[0] == QLatin1String("broker-line")) return printBrokerLine(args[1]);
    if (args.size() != 2) return usage();

    qr::schema::Kind kind;
    if (args[0] == QLatin1String("config")) kind = qr::schema::Kind::Config;
    else if (args[0] == QLatin1String("companion")) kind = qr::schema::Kind::Companion;
    else return usage();

    QString error;
    switch (qr::schema::create(args[1], kind, demo, &error)) {
    case qr::schema::CreateResult::Created:
        std::printf("Created %s\n", qPrintable(args[1]));
        return 0;
    case qr::schema::CreateResult::Exists:
        std::fprintf(stderr, "quantrove-newdb: %s\n", qPrintable(error));
        return 2;
    case qr::schema::CreateResult::Failed:
        break;
    }
    std::fprintf(stderr, "quantrove-newdb: %s\n", qPrintable(error));
    return 1;
}
