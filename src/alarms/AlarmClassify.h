#pragma once
// Classification of one alarm point's value against its limits, and the
// values an alarmlog row carries for each state. Numbers are compared in
// single precision, as the limits are stored, and written from that single
// value in the 15-digit general format (23.1 is written 23.1000003814697).
#include "registry/VariableRecords.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace qr {

// TagVariable.AlarmPriority
enum AlarmState : int { AlarmNormal = 1, AlarmLowLow = 2, AlarmLow = 3, AlarmHigh = 4, AlarmHighHigh = 5 };

inline const QString BooleanDisplay = QStringLiteral("Boolean");

// The limits of a numeric point, converted once. Without a low limit text
// the low side is off (no LL, no L), without a high limit text the high side.
struct AlarmLimits {
    float minimum = 0;
    float maximum = 0;
    float low = 0;  // the low limit, or the minimum when the low side is off
    float high = 0; // the high limit, or the maximum when the high side is off
    bool lowOn = false;
    bool highOn = false;
};

// A number text read into single precision; false when it is no number.
bool toSingle(QStringView text, float& value);

// The limits of a numeric point; none when one of its texts is no number
// (that text is given in badText).
std::optional<AlarmLimits> readAlarmLimits(const AlarmPoint& point, QString* badText = nullptr);

// First match wins: below the minimum LL, below the low limit L (low side
// on), above the maximum HH, above the high limit H (high side on), else
// normal. A value equal to a limit is inside it.
AlarmState classifyAlarm(const AlarmLimits& limits, float value);

// What a raised alarm writes and shows.
struct AlarmRaise {
    QString DataValue;
    QString LowLimit;
    QString HighLimit;
    QString AlarmMessage;
    int AlarmFlag = 0;     // 1 low side, 2 high side
    int AlarmPriority = 0; // the numeric state, 0 for a Boolean alarm
};

AlarmRaise numericRaise(const AlarmPoint& point, const AlarmLimits& limits, float value, AlarmState state);
// A Boolean alarm writes the texts as they are, with the low message.
AlarmRaise booleanRaise(const AlarmPoint& point, const QString& valueText);

// The single value in the general number format, as written to alarmlog.
QString singleText(float value);

} // namespace qr
