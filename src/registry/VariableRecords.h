#pragma once
// The records that tell each periodic timer which variables it serves and
// where their values live. Texts are fixed-capacity: longer values are cut.
#include "common/ValueKind.h"

#include <QString>
#include <array>
#include <vector>

namespace qr {

constexpr int TextCapacity = 255;
constexpr int LimitCapacity = 20;

inline QString cutText(const QString& s, int capacity = TextCapacity) { return s.size() > capacity ? s.left(capacity) : s; }

// One program, DDE or clock variable.
struct VariableRecord {
    QString Notes;          // variable name
    QString Scaling;        // value source, trimmed
    QString DataDisplay;    // kind text
    QString TagDataFormat;  // display mask
    QString DefaultData;    // initial value, choice list, scaling formula or conditional alternatives
    QString PublishName;    // MQTT publish topic; empty = not published
    int QOS = 0;
    int DUP = 0;
    int Retain = 0;
    QString LastPublished;  // value text last published
    int ValueIndex = -1;    // entry in CurrentValues/PreviousValues
    bool LogEveryUpdate = false;
};

// One device variable read through the companion server.
struct DeviceVariableRecord : VariableRecord {
    int ProtocolWidth = 0;   // 16 "Standard Modbus", 32 "Enron Modbus", else 0
    int TopicID = 0;         // companion topics row
    int FunctionCode = 0;    // 1..4; 0 = not read
    int AddressRegister = 0; // first register or coil
};

// One alarm record per variable with alarms enabled.
struct AlarmPoint {
    int ID = 0;
    QString DataDisplay;
    bool IsAlarm = false;      // raised latch, owned by the alarm scan
    // Which raise the latch holds: a count over all points, so a release
    // confirmed before a newer raise of the point leaves that one latched
    // (0 for a latch read from the file).
    quint64 Raise = 0;
    QString MinValue;          // 20
    QString LowLimit;          // 20
    QString LowMessage;
    QString HighLimit;         // 20
    QString MaxValue;          // 20
    QString HighMessage;
    bool EnableSound = false;
    QString SoundClip;
    int ValueIndex = -1;
};

// The forms of a log schedule text (worked out once, at the first pass).
enum class LogForm : quint8 {
    Unread,
    FixedMinute,    // ":mm"
    FixedTime,      // "hh:mm"
    Never,          // paused "*", "MQ", any other text with a colon
    EveryMinutes,   // "=n"
    Interval,       // milliseconds
    IntervalSource, // milliseconds, with "@" time source
    OnChange,       // blank
    OnSourceChange, // blank, with "@" time source
    NoNumber,       // a number that does not read: no row
};

// One scheduled history log.
struct LogSchedule {
    int ID = 0;
    QString Schedule;    // RefreshInterval
    QString LastMarker;  // marker of the last logged period
    qint64 LastLogTick = 0; // monotonic ms at the last log (64-bit: never wraps)
    int ValueIndex = -1;

    // What the schedule pass read out of Schedule, and its time source.
    LogForm Form = LogForm::Unread;
    qint64 Number = 0;      // n of "=n", the interval in ms
    QString Proper;         // the schedule before "@", trimmed
    QString SourceName;     // the time-source variable after "@"
    int SourceIndex = -1;   // its entry in CurrentValues, once found
    bool SourceRead = false;
    QString SourceText;     // its value at the last conversion
    QString SourceStamp;    // that value as "yyyy-mm-dd hh:nn:ss"; empty: not a date-time
};

// Counts per kind of the variables that take their value from the program
// (not from an MQTT subscription); a kind's table and timer exist only when
// its count is positive.
struct KindCounts {
    std::array<int, ValueKindCount> ProgramKindCount{};
    std::array<int, ValueKindCount> DeviceKindCount{};
    int DateKindCount = 0;
    int TimeKindCount = 0;
    int DateTimeKindCount = 0;
};

} // namespace qr
