/*
 * Tests several platform helpers. They cover the component list's lookups by name, index and
 * object through adds and removals, and timers whose ticks and stop markers must behave as a form
 * expects. They also check password hashing and its stored form, the file log's lines and its
 * owner-only modes, how COM names map to serial devices, and the one-time writing of the browser
 * emulation value. The timer and browser tests need the one QCoreApplication that app() makes.
 */
#include "platform/BrowserEmulation.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/PasswordHash.h"
#include "platform/SerialPortOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <memory>
#include <vector>

using namespace qr;

namespace {
// The application object is made once, on first call, and lives until the process ends. argc and
// argv are static because QCoreApplication keeps a reference to argc.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}
} // namespace

// Lookups ignore case and give the first match. Freeing removes the entry and moves every later
// index down by one.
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
    // Frees the first "Gauge1" at index 0, so ItemTagData1 moves to index 0.
    EXPECT_TRUE(list.freeByName("Gauge1"));
    EXPECT_EQ(list.indexOf("ItemTagData1"), 0);
    EXPECT_EQ(list.indexOf("Gauge1"), 1) << "the next of that name is found after the first is freed";
    EXPECT_FALSE(list.freeByName("Missing"));
    delete b;
    EXPECT_EQ(list.at(0), nullptr) << "a component destroyed elsewhere reads as none";
    // Frees c, the last object still listed, so nothing is left behind after the test.
    list.freeByName("gauge1");
}

// Thousands of adds, forgets and frees in a fixed pseudo-random order, with
// repeated names: after each step the list answers every index, name and
// object lookup as a plain ordered list would (the holes left by removals
// and their squeezing out never show).
TEST(ComponentList, ManyRemovalsKeepIndexesAndFirstNamesOfAPlainList)
{
    ComponentList list;
    std::vector<QObject*> model; // the plain ordered list
    std::vector<std::unique_ptr<QObject>> forgotten;
    quint32 seed = 12345;
    // A linear congruential step with a fixed seed, so every run makes the same sequence. Shifting
    // by 8 drops the low bits, whose period is short in such a generator.
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto name = [](int k) { return QStringLiteral("Timer%1").arg(k); };
    auto check = [&] {
        ASSERT_EQ(list.count(), int(model.size()));
        for (int i = 0; i < int(model.size()); ++i) {
            ASSERT_EQ(list.at(i), model[size_t(i)]) << i;
            ASSERT_EQ(list.indexOf(model[size_t(i)]), i);
        }
        for (int k = 0; k < 40; ++k) {
            int first = -1;
            for (int i = 0; i < int(model.size()) && first < 0; ++i)
                if (model[size_t(i)]->objectName().compare(name(k), Qt::CaseInsensitive) == 0) first = i;
            // The name is upper-cased to test case-insensitive lookup. The expected answer is the
            // first matching index in the model, or -1.
            ASSERT_EQ(list.indexOf(name(k).toUpper()), first) << k;
        }
        ASSERT_EQ(list.at(int(model.size())), nullptr);
    };
    // Of the values 0 to 9, 0 to 4 add, 5 to 7 forget a random entry, and 8 and 9 free by name. An
    // empty model always adds.
    for (int step = 0; step < 3000; ++step) {
        const quint32 what = next(10);
        if (what < 5 || model.empty()) {
            auto* o = new QObject;
            list.add(o, name(int(next(40))));
            model.push_back(o);
        } else if (what < 8) {
            const size_t i = next(quint32(model.size()));
            // forget only unlists the object, so the test keeps ownership and deletes it at the
            // end.
            forgotten.emplace_back(model[i]);
            list.forget(model[i]);
            model.erase(model.begin() + std::ptrdiff_t(i));
        } else {
            const QString n = name(int(next(40)));
            const auto it = std::find_if(model.begin(), model.end(),
                                         [&](QObject* o) { return o->objectName().compare(n, Qt::CaseInsensitive) == 0; });
            ASSERT_EQ(list.freeByName(n), it != model.end());
            if (it != model.end()) model.erase(it);
        }
        // Each full check walks every entry and 40 names, so it runs every 97 steps and on each of
        // the last steps.
        if (step % 97 == 0 || step > 2950) check();
    }
    check();
    list.forget(forgotten.front().get()); // no longer listed: nothing happens
    EXPECT_EQ(list.count(), int(model.size()));
    // Entries are forgotten and deleted from the back until the list must report nothing.
    while (!model.empty()) {
        list.forget(model.back());
        delete model.back();
        model.pop_back();
    }
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.at(0), nullptr);
}

TEST(MarkedTimer, PacedTimerRearmsAfterItsHandlerAndHonoursStopMarkers)
{
    app();
    MarkedTimer t("TimeTest", 5, MarkedTimer::Kind::Paced);
    // A new paced timer starts marked Stopped.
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
    // Once the timer is disabled, 30 ms of events must bring no further tick.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(ticks, after);
    // Each of the three markers reads as a stop.
    for (int m : {tag::Stopped, tag::TearingDown, tag::Paused}) {
        t.setTag(m);
        EXPECT_TRUE(t.stopMarked());
    }
    // a form's component list writes and reads the same marker
    ComponentList::setTag(&t, tag::Running);
    EXPECT_FALSE(t.stopMarked());
    EXPECT_EQ(t.tag(), tag::Running);
    t.setTag(tag::Paused);
    EXPECT_EQ(ComponentList::tagOf(&t), tag::Paused);
    // The dynamic "Tag" property is the same value that tag() reads.
    t.setProperty("Tag", tag::Stopped);
    EXPECT_EQ(t.tag(), tag::Stopped);
}

TEST(PasswordHash, HashesVerifyAndOldPlainTextsStillMatchOnce)
{
    // make salts each hash, so the same password gives a different string each time. verify still
    // accepts a stored text that is not a hash when it equals the password exactly.
    const QString stored = PasswordHash::make("s3cret");
    EXPECT_TRUE(PasswordHash::isHash(stored));
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_TRUE(PasswordHash::verify("s3cret", stored));
    EXPECT_FALSE(PasswordHash::verify("S3cret", stored));
    EXPECT_NE(PasswordHash::make("s3cret"), stored) << "salted";
    EXPECT_TRUE(PasswordHash::verify("plain", "plain"));
    EXPECT_FALSE(PasswordHash::verify("", "")) << "an empty stored password never matches";
    // A stored hash that names zero rounds never matches.
    EXPECT_FALSE(PasswordHash::verify("x", "pbkdf2-sha256$0$AA==$AA=="));
}

// Hashes stored by earlier versions of the program (and by any PBKDF2-SHA256
// of the same salt and rounds) verify, whatever library derives the key now.
TEST(PasswordHash, StoredHashesOfEarlierVersionsStillVerify)
{
    // The cases check that a password differing only by an umlaut written out fails, and that a
    // hash naming fewer rounds than the program writes fails. They also check that a negative
    // round count fails, and that a missing key fails.
    struct Case {
        const char* password;
        const char* stored;
        bool matches;
    } cases[] = {
        {"Grüße", "pbkdf2-sha256$100000$AQIDBAUGBwgJCgsMDQ4PEA==$7jZkzao0WKLnAzm+2wsnpO/9/pb2rLVfDa0XiKx/83M=", true},
        {"Grüsse", "pbkdf2-sha256$100000$AQIDBAUGBwgJCgsMDQ4PEA==$7jZkzao0WKLnAzm+2wsnpO/9/pb2rLVfDa0XiKx/83M=", false},
        // a true hash, but of fewer rounds than the program ever wrote
        {"x", "pbkdf2-sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$fG0pQvbF+byaSmakLwNY8AkQu4+1sXc27abvwvdUDVw=", false},
        {"x", "pbkdf2-sha256$-5$AQIDBAUGBwgJCgsMDQ4PEA==$fG0pQvbF+byaSmakLwNY8AkQu4+1sXc27abvwvdUDVw=", false},
        {"x", "pbkdf2-sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$", false},
    };
    // Passwords are read as UTF-8, so the umlaut hashes from the same bytes as when it was stored.
    for (const Case& c : cases) EXPECT_EQ(PasswordHash::verify(QString::fromUtf8(c.password), c.stored), c.matches) << c.stored;
    // and a new hash keeps the stored form: name, rounds, salt, key
    const QStringList parts = PasswordHash::make(QString::fromUtf8("Grüße")).split('$');
    // A new hash has four '$'-separated parts: the name, 100000 rounds, a 16-byte salt and a
    // 32-byte key.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "100000");
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
}

TEST(FileLog, LinesCarryTheTimeStampAndGoUnderLog)
{
    QTemporaryDir dir;
    ManualClock clock;
    // The clock counts days, so .5 is noon and 1/86400 adds one second.
    clock.setNow(46369.5 + 1.0 / 86400); // 2026-12-13 12:00:01
    Clock::install(&clock);
    FileLog::open(dir.path(), "quantrove");
    FileLog::write("Start TALVO Quantrove");
    FileLog::close();
    // Written after close, so it must not reach the file.
    FileLog::write("not written while off");
    Clock::install(nullptr);
    // The log goes in the LOG folder under the name given to open, with the .log extension.
    QFile f(dir.filePath("LOG/quantrove.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("2026-12-13 12:00:01; Start TALVO Quantrove\n"));
}

// The log is owner-only whatever the umask, also where an earlier version
// left its folder and file open to others.
TEST(FileLog, FolderAndFileAreOwnerOnly)
{
    // Returns the permission bits of a path, or -1 when stat fails.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "left open by an earlier version" : "made new");
        QTemporaryDir dir;
        const QString folder = dir.filePath("LOG");
        const QString file = folder + "/quantrove.log";
        if (earlier) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            ::chmod(QFile::encodeName(file).constData(), 0644);
        }
        // With a umask of 0 nothing would be masked off, so the owner-only modes must come from
        // the log setting them itself.
        const mode_t old = ::umask(0);
        FileLog::open(dir.path(), "quantrove");
        FileLog::write("Start TALVO Quantrove");
        FileLog::close();
        ::umask(old);
        // This holds both for a new log and for one left as 0755 and 0644.
        EXPECT_EQ(mode(folder), 0700);
        EXPECT_EQ(mode(file), 0600);
    }
}

// COM1 to COM256, in any case, become /dev/ttyS0 to /dev/ttyS255. A number outside that range, a
// trailing space, a non-numeric suffix or any other name is returned unchanged.
TEST(SerialPortOpen, ComNamesTheNthSerialDeviceAndOtherNamesStandAsTheyAre)
{
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},   {"COM3", "/dev/ttyS2"},         {"com12", "/dev/ttyS11"},
        {"COM256", "/dev/ttyS255"}, {"COM0", "COM0"},             {"COM257", "COM257"},
        {"COM3 ", "COM3 "},       {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"ttyS1", "ttyS1"},
        {"", ""},                 {"COMx", "COMx"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialDeviceName(QString::fromLatin1(c.name)), QString::fromLatin1(c.device)) << c.name;
}

TEST(BrowserEmulation, WritesTheValueOnlyWhenItIsNotThereYet)
{
    app();
    QTemporaryDir home;
    // The temporary folder stands in for the user's configuration home, so reading and writing the
    // value touch only the temporary folder.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString program = "/opt/quantrove/quantrove";
    EXPECT_EQ(BrowserEmulation::read(program), 0);
    // ensure returns true only when it wrote the value.
    EXPECT_TRUE(BrowserEmulation::ensure(program));
    EXPECT_EQ(BrowserEmulation::read(program), 11001);
    EXPECT_FALSE(BrowserEmulation::ensure(program)) << "already 11001: nothing is written";
}

// A handler that stops its own timer, sets the interval and starts it again inside the tick must
// leave the timer ticking. This is checked for both kinds, needing three ticks within two seconds.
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
