#include "platform/BrowserEmulation.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/PasswordHash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qr;

namespace {
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}
} // namespace

TEST(ComponentList, FindsByNameIgnoringCaseAndShiftsIndexesOnFree)
{
    ComponentList list;
    auto* a = new QObject;
    auto* b = new QObject;
    auto* c = new QObject;
    list.add(a, "Gauge1", 1);
    list.add(b, "ItemTagData1", 0);
    list.add(c, "gauge1", 7); // a second of that name is never found by name
    EXPECT_EQ(list.indexOf("GAUGE1"), 0);
    EXPECT_EQ(list.find("itemtagdata1"), b);
    EXPECT_EQ(ComponentList::tagOf(c), 7);
    EXPECT_TRUE(list.freeByName("Gauge1"));
    EXPECT_EQ(list.indexOf("ItemTagData1"), 0);
    EXPECT_EQ(list.indexOf("Gauge1"), 1) << "the next of that name is found after the first is freed";
    EXPECT_FALSE(list.freeByName("Missing"));
    delete b;
    EXPECT_EQ(list.at(0), nullptr) << "a component destroyed elsewhere reads as none";
    list.freeByName("gauge1");
}

TEST(MarkedTimer, PacedTimerRearmsAfterItsHandlerAndHonoursStopMarkers)
{
    app();
    MarkedTimer t("TimeTest", 5, MarkedTimer::Kind::Paced);
    EXPECT_EQ(t.tag(), tag::Stopped);
    EXPECT_TRUE(t.stopMarked());
    int ticks = 0;
    bool overlapped = false, inside = false;
    t.setHandler([&] {
        overlapped |= inside;
        inside = true;
        QCoreApplication::processEvents(); // a handler that lets the loop run must not be re-entered
        ++ticks;
        inside = false;
    });
    t.setTag(tag::Running);
    t.setEnabled(true);
    QElapsedTimer wait;
    wait.start();
    while (ticks < 5 && wait.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(overlapped);
    t.setEnabled(false);
    const int after = ticks;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(ticks, after);
    for (int m : {tag::Stopped, tag::TearingDown, tag::Paused}) {
        t.setTag(m);
        EXPECT_TRUE(t.stopMarked());
    }
}

TEST(PasswordHash, HashesVerifyAndOldPlainTextsStillMatchOnce)
{
    const QString stored = PasswordHash::make("s3cret");
    EXPECT_TRUE(PasswordHash::isHash(stored));
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_TRUE(PasswordHash::verify("s3cret", stored));
    EXPECT_FALSE(PasswordHash::verify("S3cret", stored));
    EXPECT_NE(PasswordHash::make("s3cret"), stored) << "salted";
    EXPECT_TRUE(PasswordHash::verify("plain", "plain"));
    EXPECT_FALSE(PasswordHash::verify("", "")) << "an empty stored password never matches";
    EXPECT_FALSE(PasswordHash::verify("x", "pbkdf2-sha256$0$AA==$AA=="));
}

TEST(FileLog, LinesCarryTheTimeStampAndGoUnderLog)
{
    QTemporaryDir dir;
    ManualClock clock;
    clock.setNow(46369.5 + 1.0 / 86400); // 2026-12-13 12:00:01
    Clock::install(&clock);
    FileLog::open(dir.path(), "quantrove");
    FileLog::write("Start TALVO Quantrove");
    FileLog::close();
    FileLog::write("not written while off");
    Clock::install(nullptr);
    QFile f(dir.filePath("LOG/quantrove.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2026-12-13 12:00:01; Start TALVO Quantrove\n"));
}

TEST(BrowserEmulation, WritesTheValueOnlyWhenItIsNotThereYet)
{
    app();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString program = "/opt/quantrove/quantrove";
    EXPECT_EQ(BrowserEmulation::read(program), 0);
    EXPECT_TRUE(BrowserEmulation::ensure(program));
    EXPECT_EQ(BrowserEmulation::read(program), 11001);
    EXPECT_FALSE(BrowserEmulation::ensure(program)) << "already 11001: nothing is written";
}

TEST(MarkedTimer, AHandlerThatRestartsItsOwnTimerKeepsItRunning)
{
    app();
    for (auto kind : {MarkedTimer::Kind::Message, MarkedTimer::Kind::Paced}) {
        MarkedTimer t("TimeRestart", 5, kind);
        int ticks = 0;
        t.setHandler([&] {
            ++ticks;
            t.setEnabled(false);
            t.setInterval(5);
            t.setEnabled(true);
        });
        t.setEnabled(true);
        QElapsedTimer wait;
        wait.start();
        while (ticks < 3 && wait.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        EXPECT_GE(ticks, 3);
    }
}
