/*
 * Gives each alarm test a fresh configuration database in a temporary folder, a manual clock and
 * scripted dialogs installed process-wide, a file log, and a siren whose serial port is one end of
 * a pseudo-terminal pair while the test reads the other end. SetUp fills an AlarmHost with
 * pointers to the fixture's registry, banner, ticker, wave player and siren, and with lambdas that
 * read the historyEnabled and newsTicker fields when called. Helpers write alarm points to both
 * the database and the registry, change values, and read back the far end of the serial line, the
 * file log and the queued alarm rows. TearDown closes the ports, the log and the database before
 * uninstalling the clock and the dialogs.
 */
#pragma once
// A configuration database made from the schema, a registry with alarm
// points written by the test, the banner, the scrolling text, a wave player
// and the siren on one end of a socat pseudo-terminal pair whose other end
// the test reads.
#include "SchemaScript.h"
#include "alarms/AlarmHost.h"
#include "alarms/SirenPort.h"
#include "peers/SocatPair.h"
#include "platform/AlarmBanner.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/WavePlayer.h"
#include "registry/VariableRegistry.h"
#include "widgets/ScrollText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <memory>

namespace qr::test {

// One QApplication for the whole test process, made on the first call and never deleted; argc and
// argv are static because QApplication keeps referring to them for its lifetime.
inline QApplication& alarmsApp()
{
    static int argc = 1;
    static char name[] = "test_alarms";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        // The offscreen platform is set only when no platform is given in the environment, so a
        // run can still choose a real display.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        // a runtime folder of this test's own, never the one a running program uses
        static QTemporaryDir runtime;
        // The static QTemporaryDir lives until the process ends, so this folder stays valid as
        // long as the application does.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Made before the fixture's widgets.
struct WithApplication {
    WithApplication() { alarmsApp(); }
};

inline const QString AlarmDb = QStringLiteral("alarms_config");

// WithApplication is a base class, so its constructor runs before any member is built; widget
// members such as banner and ticker need a QApplication to exist when they are constructed.
class AlarmFixture : public ::testing::Test, private WithApplication {
protected:
    void SetUp() override
    {
        // A repeated call returns the same instance, so this only makes sure the application
        // exists.
        alarmsApp();
        ASSERT_TRUE(dir.isValid());
        QString error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // missing database.
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        db = ConfigDatabase::open(AlarmDb, dir.filePath("Quantrove.mdb"));
        clock.setNow(46369.5); // 2026-12-13 12:00:00
        Clock::install(&clock);
        dialogs = std::make_shared<ScriptedDialogs>();
        Dialogs::install(dialogs);
        FileLog::open(dir.path() + "/", "alarms");
        registry.reset("anonymous");
        // The siren writes on end a of the pair, and the test reads end b through far, where
        // SendOn and SendOff arrive as "[ON]" and "[OFF]".
        serial.PortName = pair.a();
        serial.SendOn = "[ON]";
        serial.SendOff = "[OFF]";
        siren = std::make_unique<SirenPort>(port, serial);
        // The siren gets the port settings through this callback, which applies only the port name
        // and baud rate to the fixture's port.
        siren->setConfigure([this](const SerialSettings& s) {
            port.setPortName(s.PortName);
            port.setBaudRate(s.BaudRate);
        });
        // The caption the siren reports is kept so tests can check it, for example "Test Alarm
        // Sound" after an acknowledge.
        siren->setCaption([this](const QString& c) { caption = c; });
        far.setPortName(pair.b());
        ASSERT_TRUE(far.open(QIODevice::ReadWrite)) << far.errorString().toStdString();

        host.registry = &registry;
        host.configConnection = AlarmDb;
        // These lambdas read the fields at call time, so a test can set historyEnabled or
        // newsTicker after SetUp and the host sees the change.
        host.historyEnabled = [this] { return historyEnabled; };
        host.banner = &banner;
        host.ticker = &ticker;
        host.showNewsTicker = [this] { return newsTicker; };
        host.wave = &wave;
        host.siren = siren.get();
    }

    void TearDown() override
    {
        // The port is closed only if the siren left it open.
        if (port.isOpen()) port.close();
        far.close();
        FileLog::close();
        // The fixture's handle is dropped before the connection is closed, so no copy of it is
        // still held at that point.
        db = {};
        ConfigDatabase::close(AlarmDb);
        Clock::install(nullptr);
        Dialogs::install(nullptr);
    }

    // Values are bound positionally in the order given; a failing ASSERT here returns only from
    // this helper, not from the calling test.
    void sql(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << statement.toStdString();
    }

    QVariant scalar(const QString& statement)
    {
        QSqlQuery q(db);
        // EXPECT lets the test go on after a failure, and value(0) of a failed query then returns
        // an invalid QVariant.
        EXPECT_TRUE(q.exec(statement) && q.next()) << statement.toStdString();
        return q.value(0);
    }

    // A variable with alarms: its TagVariable row, its value entry and its
    // alarm point (limits as texts, "" = side off).
    AlarmPoint& addPoint(int id, const QString& name, const QString& value, const QString& minimum, const QString& low,
                         const QString& high, const QString& maximum, const QString& display = "Float",
                         bool sound = false, const QString& clip = {})
    {
        // Each point is written as an enabled alarm that is not yet active, with priority 1 and
        // the messages "<name> low" and "<name> high", matching the AlarmPoint built below.
        sql("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, EnableAlarm, IsAlarm, AlarmPriority, EnableSound,"
            " SoundClip, MinValue, LowLimit, HighLimit, MaxValue, LowMessage, HighMessage)"
            " VALUES (?, ?, 'Program Variables', ?, 1, 0, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, name, display, sound ? 1 : 0, clip, minimum, low, high, maximum, name + " low", name + " high"});
        AlarmPoint p;
        p.ID = id;
        p.DataDisplay = display;
        p.MinValue = minimum;
        p.LowLimit = low;
        p.HighLimit = high;
        p.MaxValue = maximum;
        p.LowMessage = name + " low";
        p.HighMessage = name + " high";
        p.EnableSound = sound;
        p.SoundClip = clip;
        p.ValueIndex = registry.appendBoth(name, value, value);
        registry.AlarmPoints.push_back(p);
        registry.ValuesProduced = true;
        return registry.AlarmPoints.back();
    }

    void setValue(const QString& name, const QString& value) { registry.store(registry.indexOf(name), value); }

    // What arrived at the far end of the siren line within a moment.
    QByteArray farText(int waitMs = 300)
    {
        QByteArray got = far.readAll(); // what an event loop run meanwhile took in
        QElapsedTimer t;
        t.start();
        // Reading goes on for the whole waitMs even after data arrives, so everything sent in that
        // time is gathered, such as "[ON][OFF]" in one result; each call therefore takes at least
        // waitMs.
        while (t.elapsed() < waitMs) {
            if (far.waitForReadyRead(20)) got += far.readAll();
        }
        return got;
    }

    QStringList fileLog() const
    {
        QFile f(FileLog::path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList queuedRows() const
    {
        QStringList out;
        // Each row is
        // ID|DataValue|LowLimit|HighLimit|AlarmMessage|AlarmFlag|AlarmPriority|PostToServer, for
        // example "5|90|20|80|Acknowledged|0|1|0"; the four-string arg fills %2 to %5 in one pass,
        // so a "%" inside a value is not taken for a marker.
        for (const AlarmLogRow& r : registry.AlarmQueue.rows())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(r.ID)
                       .arg(r.DataValue, r.LowLimit, r.HighLimit, r.AlarmMessage)
                       .arg(r.AlarmFlag)
                       .arg(r.AlarmPriority)
                       .arg(r.PostToServer);
        return out;
    }

    // Members are destroyed in reverse order, so the temporary folder goes last, after every
    // object that may still use files in it.
    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    std::shared_ptr<ScriptedDialogs> dialogs;
    VariableRegistry registry;
    bool historyEnabled = true;
    bool newsTicker = false;
    SocatPair pair;
    QSerialPort port;
    QSerialPort far;
    SerialSettings serial;
    std::unique_ptr<SirenPort> siren;
    QString caption;
    AlarmBanner banner;
    ScrollText ticker;
    WavePlayer wave{"abcWaveFile1"};
    // The host is declared last and so destroyed first, before the objects it points to.
    AlarmHost host;
};

} // namespace qr::test
