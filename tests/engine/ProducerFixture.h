#pragma once
// A registry filled by hand, a manual clock, a file log in a temporary folder
// and a publisher that records what it was asked to send: what the clock and
// counter tests drive their timers against.
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "registry/MqttPublisher.h"
#include "registry/VariableRegistry.h"
#include "text/DayCount.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qr::test {

class RecordingPublisher : public MqttPublisher {
public:
    State current = State::Connected;
    QStringList sent; // "topic|value|packetId"
    State state() const override { return current; }
    void publish(const QString& topic, const QString& value, int packetId, int, int, int) override
    {
        sent << topic + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(packetId);
    }
};

class ProducerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logDir.isValid());
        FileLog::open(logDir.path() + QLatin1Char('/'), QStringLiteral("test"));
        Clock::install(&clock);
        Notices::install(notices);
    }
    void TearDown() override
    {
        Notices::install(nullptr);
        Clock::install(nullptr);
        FileLog::close();
    }

    static double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return toDayCount(QDate(y, mo, d), QTime(h, mi, s));
    }

    // Appends a variable to both value lists; returns its index.
    int add(const QString& name, const QString& value) { return registry.appendBoth(name, value, value); }
    void set(const QString& name, const QString& value) { registry.store(registry.indexOf(name), value); }
    QString value(const QString& name) const { return registry.IsiData(registry.indexOf(name)); }

    // File-log lines written so far, without their time stamps.
    QStringList logLines() const
    {
        QFile f(FileLog::path());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << l.section(QStringLiteral("; "), 1, -1);
        return lines;
    }

    QTemporaryDir logDir;
    ManualClock clock;
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    RecordingPublisher publisher;
    VariableRegistry registry;
};

} // namespace qr::test
