// At start the history logger takes the rows the last end kept only from a
// file the program itself wrote. Anything else named history.spool is set
// aside under a name of its own, with a line, and the start never waits on it.
#include "history/HistoryLogger.h"
#include "history/HistorySpool.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "peers/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qr;
using namespace qr::test;

namespace {

// The path in the file system's encoding, for the POSIX calls below.
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }
bool present(const QString& path) // the name itself, a link or not
{
    // lstat does not follow a link, so a link, even one whose target is gone, and a FIFO both
    // count as present.
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& text, mode_t mode = 0600)
{
    QFile f(path);
    // The mode is set with chmod after writing so that it does not depend on the umask. A failing
    // ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ASSERT_EQ(::chmod(encoded(path).constData(), mode), 0);
}

class HistorySpoolTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        // The log goes to the temporary directory, where logText reads the set-aside line back.
        FileLog::open(dir.path(), QStringLiteral("quantrove"));
        // Saves one tag row and one alarm row through HistorySpool::save and keeps the bytes in
        // good. It then removes the file, so each case starts without a spool.
        HistorySpool own;
        own.tag = {{1, "2026-12-13 10:00:00.000", "5", 0}};
        own.alarm = {{1, "2026-12-13 10:00:01.000", "91", "20", "80", "Level high", 2, 4, 0}};
        ASSERT_TRUE(HistorySpool::save(spool, own, nullptr));
        good = contentOf(spool);
        ASSERT_TRUE(QFile::remove(spool));
    }
    void TearDown() override
    {
        FileLog::close();
        Clock::install(nullptr);
    }
    QString logText() const { return QString::fromUtf8(contentOf(FileLog::path())); }
    // Queue bounds small enough that a spool file over the bound is small too.
    static void smallQueues(VariableRegistry& r)
    {
        // A bound of two rows for each of the three queues.
        r.LogQueue = TagLogQueue(2);
        r.AlarmQueue = AlarmLogQueue(2);
        r.EventQueue = EventLogQueue(2);
    }

    ManualClock clock;
    TempDir dir{QStringLiteral("history-spool")};
    QString spool = HistorySpool::fileIn(dir.path());
    QByteArray good; // a file as the program writes it
    HistoryServerSettings settings; // never reached: nothing of these files is sent
};

} // namespace

TEST_F(HistorySpoolTrustTest, OnlyTheProgramsOwnFileIsTakenEverythingElseIsSetAsideAndKept)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const QString elsewhere = dir.file("elsewhere");
    // Builds 100 well-formed taglog rows, each with a 40-character value, commas between rows and
    // seconds i % 60 zero-padded, so only the file's size sets it apart.
    QByteArray large = "{\"taglog\":[";
    for (int i = 0; i < 100; ++i)
        large += QStringLiteral("%1[1,\"2026-12-13 10:00:%2.000\",\"%3\",0]").arg(i ? "," : "").arg(i % 60, 2, 10, QChar('0')).arg(QString(40, 'v')).toUtf8();
    large += "]}";
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(encoded(spool).constData(), 0600), 0); }, "not a regular file"},
        {"a link to a file of the program's",
         [&] {
             writeFile(elsewhere, good);
             ASSERT_EQ(::symlink(encoded(elsewhere).constData(), encoded(spool).constData()), 0);
         },
         "a link, not a file of its own"},
        {"writable by everyone", [&] { writeFile(spool, good, 0666); }, "writable by other users"},
        {"writable by its group", [&] { writeFile(spool, good, 0620); }, "writable by other users"},
        {"owned by another user",
         [&] {
             writeFile(spool, good);
             // Changing the owner needs root; without it the case is skipped below.
             if (::geteuid() == 0) ASSERT_EQ(::chown(encoded(spool).constData(), 65534, 65534), 0);
         },
         "owned by another user"},
        {"a text where a number goes", [&] { writeFile(spool, R"({"taglog":[["1","2026-12-13 10:00:00.000","5",0]]})"); },
         "a row is not as written"},
        {"a number where a text goes", [&] { writeFile(spool, R"({"tagevent":[[5,"2026-12-13 10:00:00",3,"on",0]]})"); },
         "a row is not as written"},
        {"a fraction where a whole number goes",
         [&] { writeFile(spool, R"({"alarmlog":[[1,"2026-12-13 10:00:00.000","91","20","80","high",2.5,4,0]]})"); },
         "a row is not as written"},
        {"a text for the rows that may have arrived",
         [&] { writeFile(spool, R"({"taglog":[[1,"2026-12-13 10:00:00.000","5",0]],"unsure":{"taglog":{"rows":"1","after":0}}})"); },
         "a row is not as written"},
        {"a text for the connection they went out on",
         [&] {
             writeFile(spool, R"({"taglog":[[1,"2026-12-13 10:00:00.000","5",0]],)"
                              R"("unsure":{"taglog":{"rows":1,"after":0,"thread":"7","client":"127.0.0.1:40000"}}})");
         },
         "a row is not as written"},
        {"an array of rows at the top", [&] { writeFile(spool, R"([[1,"2026-12-13 10:00:00.000","5",0]])"); },
         "its top level is not a JSON object of tables"},
        {"a text at the top", [&] { writeFile(spool, R"("taglog")"); }, "its top level is not a JSON object of tables"},
        {"a number at the top", [&] { writeFile(spool, "42\n"); }, "its top level is not a JSON object of tables"},
        {"larger than queues full at their bounds hold", [&] { writeFile(spool, large); }, "larger than 6144 bytes"},
    };
    QStringList setAside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The set-aside name is derived from setAside, so skipping this case keeps the numbering
        // of the later cases right.
        if (QByteArray(c.what) == "owned by another user" && ::geteuid() != 0) continue;
        c.make();
        struct stat st = {};
        ASSERT_EQ(::lstat(encoded(spool).constData(), &st), 0);
        const bool fifo = S_ISFIFO(st.st_mode);
        // The spool's bytes are read only when lstat shows a regular file, since opening a FIFO
        // for reading can block. They are compared later with the set-aside copy.
        const QByteArray before = S_ISREG(st.st_mode) ? contentOf(spool) : QByteArray();

        // a start that waited for a writer of the FIFO is let go after a while
        std::atomic<bool> started{false};
        // Opening a FIFO for reading blocks until a writer opens it. If the logger is still being
        // built after 5 s, this thread opens the FIFO for writing once so the test can go on, and
        // the elapsed check then fails.
        std::thread letGo([&] {
            QElapsedTimer t;
            t.start();
            while (!started && t.elapsed() < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!started && fifo) ::close(::open(encoded(spool).constData(), O_WRONLY | O_NONBLOCK));
        });
        QElapsedTimer start;
        start.start();
        VariableRegistry fresh;
        smallQueues(fresh);
        // The logger reads the spool file while it is being constructed.
        HistoryLogger logger(fresh, settings, spool);
        started = true;
        letGo.join();
        EXPECT_LT(start.elapsed(), 2000) << "the start does not wait on the file";
        logger.flush();

        EXPECT_TRUE(fresh.LogQueue.empty() && fresh.AlarmQueue.empty() && fresh.EventQueue.empty()) << "nothing of it is taken";
        EXPECT_FALSE(present(spool));
        // The first file set aside is named spool plus ".unreadable"; each later one adds its
        // place in the list. With one file already set aside, for example, the next is
        // ".unreadable.2".
        const QString aside = spool + ".unreadable" + (setAside.isEmpty() ? QString() : QStringLiteral(".%1").arg(setAside.size() + 1));
        EXPECT_TRUE(present(aside)) << qPrintable(aside);
        if (!before.isEmpty()) EXPECT_EQ(contentOf(aside), before);
        // The log line names the reason given for the case and the path the file was kept under.
        EXPECT_TRUE(logText().contains(QStringLiteral("History rows kept at the last end cannot be read (%1); the file is kept as %2")
                                           .arg(QLatin1String(c.reason), aside)))
            << qPrintable(logText());
        setAside << aside;
        // Files set aside by earlier cases still exist, so no name is reused or overwritten.
        for (const QString& earlier : setAside) EXPECT_TRUE(present(earlier)) << "kept: " << qPrintable(earlier);
    }
    // Only the link itself was moved aside; the regular file behind it keeps its bytes.
    EXPECT_EQ(contentOf(elsewhere), good) << "the file behind the link is left alone";

    // the program's own file is taken
    writeFile(spool, good);
    VariableRegistry fresh;
    smallQueues(fresh);
    HistoryLogger logger(fresh, settings, spool);
    EXPECT_EQ(fresh.LogQueue.size(), 1u);
    EXPECT_EQ(fresh.AlarmQueue.size(), 1u);
    // A start that takes a good file leaves the files set aside earlier in place.
    for (const QString& earlier : setAside) EXPECT_TRUE(present(earlier)) << "kept: " << qPrintable(earlier);
}
