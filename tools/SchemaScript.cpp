/*
 * Creates the SQLite configuration or companion database from SQL scripts compiled in as Qt
 * resources, optionally followed by demo rows. create() first makes the file itself with an
 * exclusive, owner-only open. It then opens the file through a uniquely named QSQLITE connection
 * and runs the scripts through runScript, and for the companion kind it switches to WAL. runScript
 * executes what splitStatements yields inside one transaction. splitStatements cuts a script at
 * semicolons while stepping over comments, quoted text, CASE expressions and trigger bodies. On
 * failure, only the file that this call made is removed.
 */
#include "SchemaScript.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qr::schema {

namespace {

QString resourceText(const QString& name)
{
    QFile f(QStringLiteral(":/schema/") + name);
    // A missing resource yields an empty string, which create() reports as the scripts being
    // absent from the build.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The first non-blank line of a statement, for error messages.
QString firstLine(const QString& statement)
{
    for (const QString& line : statement.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Truncated to 120 characters to keep error messages short.
        if (!t.isEmpty()) return t.left(120);
    }
    return {};
}

QString connectionName()
{
    // Each call gets its own connection name, so repeated or concurrent create() calls never share
    // an entry in QSqlDatabase's connection registry.
    static QAtomicInteger<int> counter;
    return QStringLiteral("qr_schema_%1").arg(counter.fetchAndAddRelaxed(1));
}

// Removes what create() made at path, after a failure.
void removeCreated(const QString& path)
{
    // Covers the database file and SQLite's rollback journal, WAL and shared-memory side files.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString fileName(Kind kind)
{
    return kind == Kind::Config ? QStringLiteral("Quantrove.mdb") : QStringLiteral("TALVO.mdb");
}

QString schemaScript(Kind kind)
{
    return resourceText(kind == Kind::Config ? QStringLiteral("quantrove.sql") : QStringLiteral("talvo.sql"));
}

QString demoScript(Kind kind)
{
    return resourceText(kind == Kind::Config ? QStringLiteral("demo-config.sql")
                                             : QStringLiteral("demo-companion.sql"));
}

QStringList splitStatements(const QString& script)
{
    QStringList out;
    QString current;
    bool hasCode = false;    // current holds more than blanks and comments
    QStringList leadWords;   // first words of the statement (trigger detection)
    // Set once TRIGGER follows a leading CREATE within the first four words; only then does BEGIN
    // open a block.
    bool trigger = false;
    int depth = 0;           // open BEGIN (in triggers) and CASE blocks

    // Emits the trimmed statement only if it holds code, so ";;" or a comment after the last
    // semicolon adds nothing; it then resets all per-statement state.
    auto finish = [&]() {
        if (hasCode) out << current.trimmed();
        current.clear();
        hasCode = false;
        leadWords.clear();
        trigger = false;
        depth = 0;
    };
    // For example, in "CREATE TEMP TRIGGER t" the word TRIGGER comes third, so trigger is set. END
    // closes one level, and depth never drops below zero.
    auto word = [&](const QString& w) {
        const QString up = w.toUpper();
        if (leadWords.size() < 4) {
            leadWords << up;
            if (up == QLatin1String("TRIGGER") && leadWords.first() == QLatin1String("CREATE")) trigger = true;
        }
        if (up == QLatin1String("CASE") || (trigger && up == QLatin1String("BEGIN"))) ++depth;
        else if (up == QLatin1String("END") && depth > 0) --depth;
    };

    const int n = script.size();
    int i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        // The comment is kept in the text but neither sets hasCode nor lets a semicolon inside it
        // end the statement; the newline is left for the main loop.
        if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
            int e = script.indexOf(QLatin1Char('\n'), i);
            if (e < 0) e = n;
            current += script.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && script.at(i + 1) == QLatin1Char('*')) {
            int e = script.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment takes the rest of the script.
            e = e < 0 ? n : e + 2;
            current += script.mid(i, e - i);
            i = e;
            continue;
        }
        // Quoted text is copied whole, so semicolons and keywords inside it are ignored. For
        // 'it''s', the quote at "''" is followed by another quote, so scanning skips both and
        // stops at the last one. Brackets have no such doubling.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int e = i + 1;
            while (e < n) {
                if (script.at(e) == close) {
                    // a doubled quote inside a quoted text stands for itself
                    if (close != QLatin1Char(']') && e + 1 < n && script.at(e + 1) == close) { e += 2; continue; }
                    break;
                }
                ++e;
            }
            // Includes the closing quote, and stops at the end of the script if the quote is never
            // closed.
            e = qMin(e + 1, n);
            current += script.mid(i, e - i);
            hasCode = true;
            i = e;
            continue;
        }
        // Reading whole words keeps keyword checks from matching inside longer names such as CASED
        // or ENDS.
        if (isWordChar(c)) {
            int e = i;
            while (e < n && isWordChar(script.at(e))) ++e;
            const QString w = script.mid(i, e - i);
            word(w);
            current += w;
            hasCode = true;
            i = e;
            continue;
        }
        // In "CREATE TRIGGER t ... BEGIN UPDATE x SET a=1; END;", depth is 1 at the inner
        // semicolon, so it stays in the statement; after END, depth is 0 and the final semicolon
        // ends it.
        if (c == QLatin1Char(';') && depth == 0) {
            finish();
            ++i;
            continue;
        }
        if (!c.isSpace()) hasCode = true;
        current += c;
        ++i;
    }
    // The last statement needs no closing semicolon.
    finish();
    return out;
}

bool runScript(QSqlDatabase& db, const QString& script, QString* error)
{
    const QStringList statements = splitStatements(script);
    // One transaction for the whole script, so a failing statement leaves none of the earlier ones
    // applied.
    if (!db.transaction()) {
        if (error) *error = QStringLiteral("Cannot start a transaction: %1").arg(db.lastError().text());
        return false;
    }
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            if (error)
                *error = QStringLiteral("Statement \"%1\" failed: %2").arg(firstLine(statement), q.lastError().text());
            // Releases the failed query before rolling back.
            q.finish();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        if (error) *error = QStringLiteral("Cannot commit: %1").arg(db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

CreateResult create(const QString& path, Kind kind, bool demo, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return CreateResult::Failed;
    };
    if (path.isEmpty()) return fail(QStringLiteral("No file name given."));

    const QString schema = schemaScript(kind);
    const QString rows = demo ? demoScript(kind) : QString();
    // Asking for demo rows with no demo script fails rather than creating a bare schema.
    if (schema.isEmpty() || (demo && rows.isEmpty()))
        return fail(QStringLiteral("The schema scripts are missing from this build."));

    // The file is made here, owner-only and exclusively, so an existing file is
    // never opened, and SQLite never creates it with wider permissions.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        // An existing path returns Exists and skips removeCreated, so a file this call did not
        // make is never deleted.
        if (err == EEXIST) {
            if (error) *error = QStringLiteral("'%1' already exists; it was left as it is.").arg(path);
            return CreateResult::Exists;
        }
        return fail(QStringLiteral("Cannot create '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
    ::fchmod(fd, 0600);  // independent of the umask
    ::close(fd);

    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString name = connectionName();
    QString message;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // The absolute path is percent-encoded with '/' kept, so a '?', '#' or space in it cannot
        // be read as URI syntax. mode=rw opens only the file just made and never creates one.
        db.setDatabaseName(QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(absolute, "/"))
                           + QStringLiteral("?mode=rw"));
        // Waits up to 2000 ms on a locked database before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            message = QStringLiteral("Cannot open '%1': %2").arg(path, db.lastError().text());
        } else if (runScript(db, demo ? schema + QLatin1Char('\n') + rows : schema, &message)) {
            ok = true;
            if (kind == Kind::Companion) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()
                    || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                    message = QStringLiteral("Cannot switch '%1' to WAL: %2").arg(path, q.lastError().text());
                    ok = false;
                }
            }
        }
        // The handle goes out of scope with this block before removeDatabase, which expects no
        // live handle to the connection.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    if (!ok) {
        // Deletes the new file and any side files, so a failed create leaves nothing behind.
        removeCreated(path);
        return fail(message);
    }
    return CreateResult::Created;
}

bool createDatabase(const QString& path, Kind kind, bool demo, QString* error)
{
    // Exists and Failed both give false; only the error text tells them apart.
    return create(path, kind, demo, error) == CreateResult::Created;
}

} // namespace qr::schema
