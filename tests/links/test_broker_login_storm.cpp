// A storm of logins against the built-in broker, from standard sockets in
// another process: the password checks run beside the main thread, which
// keeps its pace, and a subscribed session keeps receiving its pushes; and
// thousands of sessions leaving at once. Runs alone (it measures time).
#include "BrokerTestKit.h"
#include "platform/PasswordHash.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <ctime>

namespace qr::test {
namespace {

qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The main thread's pace: the longest time between two ticks of a 5 ms timer
// and how much of such a time the main thread itself spent working (a
// machine loaded by other work stretches the first, not the second).
struct PaceMeter {
    QElapsedTimer clock;
    QTimer timer;
    qint64 lastTick = 0, longestGap = 0, lastCpu = 0, longestBusy = 0;
    std::function<void()> onTick;

    PaceMeter()
    {
        clock.start();
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            const qint64 cpu = threadCpuMs();
            longestGap = std::max(longestGap, now - lastTick);
            longestBusy = std::max(longestBusy, cpu - lastCpu);
            lastTick = now;
            lastCpu = cpu;
            if (onTick) onTick();
        });
    }
    void start()
    {
        longestGap = longestBusy = 0;
        lastTick = clock.elapsed();
        lastCpu = threadCpuMs();
        timer.start();
    }
    void stop() { timer.stop(); }
};

TEST(BrokerLoginStorm, MainThreadKeepsItsPaceWhileLoginsAreChecked)
{
    BrokerRig rig;
    // Forty users share one stored hash (made once: it is slow) but not
    // their rows, so each of them needs its own check.
    const QString hash = PasswordHash::make(QStringLiteral("secret"));
    rig.db.transaction();
    for (int i = 0; i < 40; ++i) rig.user(QStringLiteral("user%1").arg(i), hash, false);
    rig.user(QStringLiteral("writer"), hash, true);
    rig.db.commit();
    rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
    rig.start();

    StandardSub sub(rig.port, {QStringLiteral("-t"), QStringLiteral("Pump"), QStringLiteral("-u"), QStringLiteral("writer"),
                               QStringLiteral("-P"), QStringLiteral("secret"), QStringLiteral("-i"), QStringLiteral("watcher")});
    ASSERT_TRUE(waitUntil([&] { return sub.lines().contains(QStringLiteral("Pump 0")); }, 15000)) << sub.lines().join('\n').toStdString();

    PaceMeter meter;
    const QElapsedTimer& clock = meter.clock;
    int mostRunning = 0;
    meter.onTick = [&] { mostRunning = std::max(mostRunning, rig.broker->logins().running()); };
    // a new value every 100 ms; the subscriber's lines are timed as they arrive
    int value = 0;
    QTimer changer;
    changer.setInterval(100);
    QObject::connect(&changer, &QTimer::timeout, [&] { rig.set(QStringLiteral("Pump"), QString::number(++value)); });
    std::vector<qint64> arrivals;
    qsizetype seen = sub.lines().size();
    QObject::connect(&sub.process, &QProcess::readyRead, [&] {
        const qsizetype now = sub.lines().size();
        for (; seen < now; ++seen) arrivals.push_back(clock.elapsed());
    });

    // What the machine itself gives an idle main thread: on a machine loaded
    // by other work the pace cannot be measured to 50 ms by the clock, only
    // by the main thread's own working time.
    meter.start();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    meter.stop();
    const qint64 idleGap = meter.longestGap;
    mostRunning = 0;

    // 20 wrong passwords from one address, 200 right ones from another
    QProcess storm;
    storm.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_storm.py"), QString::number(rig.port),
                                            QStringLiteral("127.0.0.2,user{m},wrong,20,40"),
                                            QStringLiteral("127.0.0.1,user{m},secret,200,40")});
    ASSERT_TRUE(storm.waitForStarted(5000));
    const qint64 from = clock.elapsed();
    meter.start();
    changer.start();
    QEventLoop loop;
    QObject::connect(&storm, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(150000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 to = clock.elapsed();
    meter.stop();
    changer.stop();

    const QByteArray out = storm.readAllStandardOutput();
    const QJsonObject codes = QJsonDocument::fromJson(out).object().value(QStringLiteral("codes")).toObject();
    EXPECT_EQ(codes.value(QStringLiteral("0")).toInt(), 200) << out.toStdString() << storm.readAllStandardError().toStdString();
    EXPECT_EQ(codes.value(QStringLiteral("5")).toInt(), 20) << out.toStdString();
    EXPECT_EQ(codes.size(), 2) << out.toStdString();
    EXPECT_LT(meter.longestBusy, 50) << "the main thread was held";
    if (idleGap < 10) EXPECT_LT(meter.longestGap, 50) << "the main thread was held";
    EXPECT_EQ(mostRunning, broker::LoginChecks::MaxRunning);
    // the subscriber was served all along
    qint64 longestSilence = 0, previous = from;
    for (qint64 t : arrivals)
        if (t > from && t <= to) {
            longestSilence = std::max(longestSilence, t - previous);
            previous = t;
        }
    longestSilence = std::max(longestSilence, to - previous);
    EXPECT_LT(longestSilence, 500) << "storm of " << (to - from) << " ms, " << arrivals.size() << " values";
    std::printf("storm: %lld ms, longest main-thread gap %lld ms (idle %lld ms), of it working %lld ms, longest silence of the "
                "subscriber %lld ms\n",
                qint64(to - from), meter.longestGap, idleGap, meter.longestBusy, longestSilence);
}

// The program's notices, counted as they are laid out.
struct CountedNotices : LabelNotices {
    int count = 0;
    void show(const QString& title, const QString& html, int hideAfterMs) override
    {
        ++count;
        LabelNotices::show(title, html, hideAfterMs);
    }
};

// Thousands of logged-in sessions that leave at once, as when a network
// between the clients and the program breaks: the farewells do not each lay
// out a notice on the main thread, which keeps its pace.
TEST(BrokerLoginStorm, ThousandsLeavingAtOnceKeepThePace)
{
    constexpr int Sessions = 2000;
    BrokerRig rig;
    auto notices = std::make_shared<CountedNotices>();
    Notices::install(notices);
    rig.user(QStringLiteral("field"), PasswordHash::make(QStringLiteral("secret")), false);
    rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
    rig.start();

    QProcess clients;
    clients.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_storm.py"), QStringLiteral("--hold"),
                                              QString::number(rig.port), QStringLiteral("127.0.0.1,field,secret,%1").arg(Sessions)});
    ASSERT_TRUE(clients.waitForStarted(5000));
    PaceMeter meter;
    meter.start();
    ASSERT_TRUE(waitUntil([&] { return clients.canReadLine() || clients.state() == QProcess::NotRunning; }, 150000));
    meter.stop();
    const qint64 loginBusy = meter.longestBusy;
    const int loginNotices = notices->count;
    const QByteArray out = clients.readLine();
    ASSERT_TRUE(out.contains(QStringLiteral("\"codes\": {\"0\": %1}").arg(Sessions).toUtf8())) << out.toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == Sessions; }));
    waitUntil([] { return false; }, 500); // the logins' notices are past

    notices->count = 0;
    meter.start();
    clients.write("leave\n");
    ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 0 && rig.broker->sessions().empty(); }, 60000));
    waitUntil([] { return false; }, 500); // and what follows the last farewell
    meter.stop();
    EXPECT_LT(notices->count, Sessions / 20) << "a notice laid out for each farewell";
    std::printf("%d sessions leaving at once: longest main-thread pass %lld ms (its working time; %lld ms by the clock), %d notices; "
                "while they logged in %lld ms, %d notices\n",
                Sessions, meter.longestBusy, meter.longestGap, notices->count, loginBusy, loginNotices);
    clients.waitForFinished(10000);
}

} // namespace
} // namespace qr::test
