// The alarm classification as one table: a value against the four limits
// (or the Boolean form) gives a state and the values of the alarmlog row.
#include "alarms/AlarmClassify.h"

#include <gtest/gtest.h>

using namespace qr;

namespace {

struct Case {
    const char* value;
    const char* minimum;
    const char* low;  // "" = low side off
    const char* high; // "" = high side off
    const char* maximum;
    AlarmState state;
    // the row a raise writes: DataValue|LowLimit|HighLimit|AlarmMessage|AlarmFlag|AlarmPriority
    const char* row;
};

const Case cases[] = {
    {"50", "0", "20", "80", "100", AlarmNormal, ""},
    {"80", "0", "20", "80", "100", AlarmNormal, ""},           // equal to the high limit is inside
    {"20", "0", "20", "80", "100", AlarmNormal, ""},           // equal to the low limit is inside
    {"0", "0", "20", "80", "100", AlarmLow, "0|20|80|low|1|3"}, // equal to the minimum: L, below the low limit
    {"0", "0", "0", "80", "100", AlarmNormal, ""},              // equal to minimum and low limit: normal
    {"-1", "0", "20", "80", "100", AlarmLowLow, "-1|0|100|low|1|2"},
    {"19.5", "0", "20", "80", "100", AlarmLow, "19.5|20|80|low|1|3"},
    {"80.5", "0", "20", "80", "100", AlarmHigh, "80.5|20|80|high|2|4"},
    {"100", "0", "20", "80", "100", AlarmHigh, "100|20|80|high|2|4"},
    {"100.5", "0", "20", "80", "100", AlarmHighHigh, "100.5|0|100|high|2|5"},
    // a side whose limit text is empty never alarms, whatever the minimum or maximum
    {"-50", "0", "", "80", "100", AlarmNormal, ""},
    {"500", "0", "20", "", "100", AlarmNormal, ""},
    {"500", "0", "", "", "100", AlarmNormal, ""},
    // an L row whose high side is off carries the maximum; an H row without low side the minimum
    {"10", "0", "20", "", "100", AlarmLow, "10|20|100|low|1|3"},
    {"90", "5", "", "80", "100", AlarmHigh, "90|5|80|high|2|4"},
    // numbers are single precision, written with 15 significant digits
    {"23.1", "0", "", "23", "100", AlarmHigh, "23.1000003814697|0|23|high|2|4"},
    {" 85 ", "0", "20", "80", "100", AlarmHigh, "85|20|80|high|2|4"},
};

TEST(AlarmClassify, ValueAgainstLimitsGivesStateAndRow)
{
    for (const Case& c : cases) {
        AlarmPoint p;
        p.MinValue = c.minimum;
        p.LowLimit = c.low;
        p.HighLimit = c.high;
        p.MaxValue = c.maximum;
        p.LowMessage = "low";
        p.HighMessage = "high";
        const std::optional<AlarmLimits> limits = readAlarmLimits(p);
        ASSERT_TRUE(limits) << c.value;
        float value = 0;
        ASSERT_TRUE(toSingle(QString(c.value), value)) << c.value;
        const AlarmState state = classifyAlarm(*limits, value);
        EXPECT_EQ(state, c.state) << "value " << c.value << " low " << c.low << " high " << c.high;
        if (state == AlarmNormal) continue;
        const AlarmRaise r = numericRaise(p, *limits, value, state);
        EXPECT_EQ(QStringLiteral("%1|%2|%3|%4|%5|%6")
                      .arg(r.DataValue, r.LowLimit, r.HighLimit, r.AlarmMessage)
                      .arg(r.AlarmFlag)
                      .arg(r.AlarmPriority)
                      .toStdString(),
                  c.row)
            << "value " << c.value;
    }
}

TEST(AlarmClassify, BooleanRowWritesTheTextsAsTheyAre)
{
    AlarmPoint p;
    p.DataDisplay = "Boolean";
    p.LowLimit = "1";
    p.HighLimit = "";
    p.LowMessage = "Door 'A' open";
    const AlarmRaise r = booleanRaise(p, "1");
    EXPECT_EQ(r.DataValue, "1");
    EXPECT_EQ(r.LowLimit, "1");
    EXPECT_EQ(r.HighLimit, "");
    EXPECT_EQ(r.AlarmMessage, "Door 'A' open");
    EXPECT_EQ(r.AlarmFlag, 1);
    EXPECT_EQ(r.AlarmPriority, 0);
}

TEST(AlarmClassify, LimitThatIsNoNumberIsNamed)
{
    AlarmPoint p;
    p.MinValue = "0";
    p.MaxValue = "100";
    p.LowLimit = "ten";
    QString bad;
    EXPECT_FALSE(readAlarmLimits(p, &bad));
    EXPECT_EQ(bad, "ten");
}

} // namespace
