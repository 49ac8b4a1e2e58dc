#pragma once
// The data module's formula parsers: one per periodic timer that evaluates
// formulas, so that no parser is ever used by two callers at once. They are
// created with the data module and live until it is destroyed; restarts of
// the dashboard and registry rebuilds keep them.
//
// The "ASCII Strings" and "Boolean" device timers evaluate nothing and have
// no parser. The MQTT receive paths and the pop-up windows make their own.
#include "common/ValueKind.h"
#include "engine/CLineParser.h"

#include <QString>
#include <array>

namespace qr {

// The timers that own a parser, in the order the parsers are kept. Note that
// the program group has "Float" before "Float 32-bit (signed)", the device
// group the other way round.
enum class TimerParser : int {
    TimeStringVar, TimeCoilVar, Time16Var, Time16UVar, Time32Var, Time32UVar, TimeFloVar, TimeF32Var,
    TimeDblVar, TimerM1Var, TimeDDE, VrEvent, Time16MB, Time16UMB, Time32MB, Time32UMB, TimeF32MB, TimeFloMB,
    TimeDblMB, TimerM1MB
};

class TimerParsers {
public:
    static constexpr int Count = 20;

    TimerParsers() = default;
    TimerParsers(const TimerParsers&) = delete;
    TimerParsers& operator=(const TimerParsers&) = delete;

    TLineParser& operator[](TimerParser timer) { return m_parsers[size_t(timer)]; }
    TLineParser& at(int i) { return m_parsers.at(size_t(i)); }

    // The parser of the program-variable timer of a value kind (every kind
    // has one).
    TLineParser& program(ValueKind kind) { return (*this)[programTimer(kind)]; }
    // The parser of the device poll timer of a value kind; nullptr for
    // "ASCII Strings" and "Boolean".
    TLineParser* device(ValueKind kind);

    static TimerParser programTimer(ValueKind kind);
    static const QString& timerName(TimerParser timer);

private:
    std::array<TLineParser, Count> m_parsers;
};

} // namespace qr
