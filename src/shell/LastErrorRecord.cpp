#include "shell/LastErrorRecord.h"

#include "platform/DurableFile.h"
#include "platform/FileLog.h"
#include "platform/LoadWhenFree.h"
#include "platform/LockTries.h"
#include "platform/ShortBusyWait.h"
#include "shell/SettingsRows.h"
#include "shell/Shell.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

namespace qr {

namespace {

const QString LookName = QStringLiteral("ErrorRecordWaitsForTheFile");

// Beside the configuration file: the last run ended by a quit whose clear of
// the record the file could not take.
QString clearLeftPath(Shell& s) { return s.configPath() + QStringLiteral(".cleared"); }

// What the small file holds: which file the clear was meant for. One left
// beside a file put in its place since (a copy from elsewhere, a backup
// restored) is not that file's clear.
QByteArray clearLeftFor(Shell& s)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(s.configPath()).constData(), &st) != 0) return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ' ' + QByteArray::number(qulonglong(st.st_ino)) + '\n';
}

// A record written now is newer than a clear the last quit left. One the
// folder does not let go (made read-only since) is emptied where it lies: a
// later start, one that could remove it, would let this record go.
void forgetClearLeft(Shell& s)
{
    const QString path = clearLeftPath(s);
    QString error;
    if (DurableFile::remove(path, &error)) return;
    FileLog::write(error);
    if (!DurableFile::empty(path, &error)) FileLog::write(error);
}

// write gives false when the row was not written, and tells through its
// second argument whether a lock was the cause.
void writeWhenFree(Shell& s, std::function<bool(QSqlDatabase, bool*)> write)
{
    MainWindow& w = *s.main;
    endLookUntilFree(&w, LookName);
    // True when nothing is left to wait for: written, or failed for another
    // reason than a lock (that one is not tried again). A lock is tried
    // again once the file is free, also when its holder let go between the
    // failure and a look at the file: a reader of a moment must not cost
    // the record (a clear lost sends the next start into safe mode).
    auto attempt = [&w, write = std::move(write)] {
        const QSqlDatabase db = w.DASHBOARD();
        if (!db.isOpen()) return true; // the program is ending
        // a hold fails the statement after a pause of one quick try instead
        // of the busy time-out; a reader of a moment is waited out in it
        const ShortBusyWait quickWait(db, LockTries::QuickPauseMs);
        bool locked = false;
        return write(db, &locked) || !locked;
    };
    if (attempt()) return;
    // The write itself is the look, not a look at the file first: a look
    // takes the file for held while any reader has it, and readers of a
    // moment that follow one another keep it so for as long as they read,
    // while the write, which keeps new readers out as it waits, gets
    // through once the ones reading now are done.
    lookUntilFree(&w, LookName, QString(), attempt);
}

} // namespace

void recordErrorWhenFree(Shell& s, const QString& message)
{
    // a record of this run is newer than the last quit's clear
    if (QFileInfo::exists(clearLeftPath(s))) forgetClearLeft(s);
    writeWhenFree(s, [message](QSqlDatabase db, bool* locked) { return settings::recordLastKnownError(db, message, locked); });
}

void clearErrorWhenFree(Shell& s)
{
    writeWhenFree(s, [](QSqlDatabase db, bool* locked) { return settings::clearLastKnownError(db, locked); });
}

void endErrorRecordWait(Shell& s)
{
    if (s.main) endLookUntilFree(s.main.get(), LookName);
}

void clearErrorAtQuit(Shell& s)
{
    endErrorRecordWait(s);
    const QSqlDatabase db = s.main->DASHBOARD();
    if (settings::clearLastKnownError(db)) {
        if (QFileInfo::exists(clearLeftPath(s))) forgetClearLeft(s);
        return;
    }
    QString error;
    if (!DurableFile::replace(clearLeftPath(s), clearLeftFor(s), &error)) FileLog::write(error);
}

void recordErrorAtCrash(Shell& s, const QString& message)
{
    endErrorRecordWait(s);
    forgetClearLeft(s);
    if (s.main->DASHBOARD().isOpen()) settings::recordLastKnownError(s.main->DASHBOARD(), message);
}

bool takeClearLeftByQuit(Shell& s)
{
    // Only a file this program wrote for this very configuration file lets a
    // record found there go: anything else under that name (a link, a
    // folder, another user's file, other content) is set aside once and
    // the record decides, as it would without it.
    const QString path = clearLeftPath(s);
    QByteArray data;
    bool missing = false;
    QString why;
    if (DurableFile::readOwn(path, 64, data, &missing, &why)) {
        if (missing) return false;
        const QByteArray own = clearLeftFor(s);
        if (data.isEmpty()) why = QStringLiteral("emptied by a failure after it");
        else if (own.isEmpty() || data != own) why = QStringLiteral("written for another file");
    }
    if (!why.isEmpty()) {
        QString asideWhy;
        const QString aside = DurableFile::setAside(path, &asideWhy);
        FileLog::write(QStringLiteral("The quit's clear %1 is not taken (%2): %3")
                           .arg(path, why, aside.isEmpty() ? QStringLiteral("left where it is, ") + asideWhy : QStringLiteral("moved to ") + aside));
        return false;
    }
    // Taken only once it is gone: left in place, it would let a failure this
    // run records go at a later start. Gone first, the clear after: an end
    // between the two leaves the record, which is taken for a crash.
    QString error;
    if (!DurableFile::remove(path, &error)) {
        FileLog::write(QStringLiteral("The quit's clear %1 is not taken (it cannot be removed): left where it is, %2").arg(path, error));
        return false;
    }
    clearErrorWhenFree(s);
    return true;
}

} // namespace qr
