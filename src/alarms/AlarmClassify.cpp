/*
 * Reads an alarm point's limit texts into single-precision limits and classifies a value against
 * them. It also builds the values, messages and codes an alarmlog row carries for the state found.
 * readAlarmLimits has to succeed before its limits feed classifyAlarm and numericRaise;
 * booleanRaise needs no limits.
 */
#include "alarms/AlarmClassify.h"

#include "text/NumberText.h"

namespace qr {

bool toSingle(QStringView text, float& value)
{
    double d = 0;
    // A text that is no number leaves value untouched.
    if (!TryStrToFloat(text, d)) return false;
    value = float(d);
    return true;
}

std::optional<AlarmLimits> readAlarmLimits(const AlarmPoint& point, QString* badText)
{
    AlarmLimits l;
    auto read = [badText](const QString& text, float& out) {
        if (toSingle(text, out)) return true;
        if (badText) *badText = text;
        return false;
    };
    // The || stops at the first failure, so badText names MinValue before MaxValue.
    if (!read(point.MinValue, l.minimum) || !read(point.MaxValue, l.maximum)) return std::nullopt;
    // An off side keeps the extremes. Example: with min 0, max 100, no low text and a high text of
    // 80, the result is low 0 (lowOn false) and high 80 (highOn true).
    l.low = l.minimum;
    l.high = l.maximum;
    if (!point.LowLimit.isEmpty()) {
        if (!read(point.LowLimit, l.low)) return std::nullopt;
        l.lowOn = true;
    }
    if (!point.HighLimit.isEmpty()) {
        if (!read(point.HighLimit, l.high)) return std::nullopt;
        l.highOn = true;
    }
    return l;
}

// Example with min 0, low 10, high 80 and max 100: -1 gives LowLow, 5 gives Low, 100 gives High
// (it is not above 100), and 101 gives HighHigh.
AlarmState classifyAlarm(const AlarmLimits& l, float value)
{
    if (l.lowOn && value < l.minimum) return AlarmLowLow;
    if (l.lowOn && value < l.low) return AlarmLow;
    if (l.highOn && value > l.maximum) return AlarmHighHigh;
    if (l.highOn && value > l.high) return AlarmHigh;
    return AlarmNormal;
}

QString singleText(float value) { return FloatToStr(double(value)); }

AlarmRaise numericRaise(const AlarmPoint& point, const AlarmLimits& l, float value, AlarmState state)
{
    AlarmRaise r;
    r.DataValue = singleText(value);
    // Outer states report min and max as the row's limits, inner ones report low and high. The
    // priority is the state itself (2 to 5), and the flag is 1 for LL or L and 2 for H or HH.
    const bool outer = state == AlarmLowLow || state == AlarmHighHigh;
    r.LowLimit = singleText(outer ? l.minimum : l.low);
    r.HighLimit = singleText(outer ? l.maximum : l.high);
    const bool lowSide = state == AlarmLowLow || state == AlarmLow;
    r.AlarmMessage = lowSide ? point.LowMessage : point.HighMessage;
    r.AlarmFlag = lowSide ? 1 : 2;
    r.AlarmPriority = state;
    return r;
}

AlarmRaise booleanRaise(const AlarmPoint& point, const QString& valueText)
{
    AlarmRaise r;
    r.DataValue = valueText;
    // The texts pass through unparsed; priority 0 lies outside the AlarmState values.
    r.LowLimit = point.LowLimit;
    r.HighLimit = point.HighLimit;
    r.AlarmMessage = point.LowMessage;
    r.AlarmFlag = 1;
    r.AlarmPriority = 0;
    return r;
}

} // namespace qr
