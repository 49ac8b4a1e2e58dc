// quantrove-newdb: creates a new, empty configuration or companion database.
//
//   quantrove-newdb config <file> [--demo]      a new "Quantrove.mdb"
//   quantrove-newdb companion <file> [--demo]   a new "TALVO.mdb"
//
// Exit codes: 0 created, 1 usage or failure, 2 the file exists (left untouched).
#include "SchemaScript.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: quantrove-newdb config|companion <file> [--demo]\n"
                 "  config     a new configuration database (Quantrove.mdb)\n"
                 "  companion  a new companion database (TALVO.mdb)\n"
                 "  --demo     also load the demo rows\n"
                 "An existing file is never overwritten (exit code 2).\n");
    return 1;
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
