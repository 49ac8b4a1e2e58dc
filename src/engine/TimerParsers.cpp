/*
 * Maps each value kind and each timer to its formula parser and timer name through fixed tables
 * read by enum position. names() must follow the order of TimerParser, and the two kind tables the
 * order of ValueKind, because every lookup indexes by the enum's integer value. device() returns
 * nullptr for the two kinds with no device parser.
 */
#include "engine/TimerParsers.h"

namespace qr {

namespace {

const std::array<QString, TimerParsers::Count>& names()
{
    // Built once on the first call and kept for the program's life, in TimerParser order:
    // timerName(TimerParser::TimeFloVar), position 6, gives "TimeFloVar".
    static const std::array<QString, TimerParsers::Count> n{
        QStringLiteral("TimeStringVar"), QStringLiteral("TimeCoilVar"), QStringLiteral("Time16Var"),
        QStringLiteral("Time16UVar"),    QStringLiteral("Time32Var"),   QStringLiteral("Time32UVar"),
        QStringLiteral("TimeFloVar"),    QStringLiteral("TimeF32Var"),  QStringLiteral("TimeDblVar"),
        QStringLiteral("TimerM1Var"),    QStringLiteral("TimeDDE"),     QStringLiteral("VrEvent"),
        QStringLiteral("Time16MB"),      QStringLiteral("Time16UMB"),   QStringLiteral("Time32MB"),
        QStringLiteral("Time32UMB"),     QStringLiteral("TimeF32MB"),   QStringLiteral("TimeFloMB"),
        QStringLiteral("TimeDblMB"),     QStringLiteral("TimerM1MB")};
    return n;
}


// Parser of each value kind's timers, in value-kind order.
constexpr std::array<TimerParser, ValueKindCount> kProgramTimers{
    TimerParser::TimeStringVar, TimerParser::TimeCoilVar, TimerParser::Time16Var,  TimerParser::Time16UVar,
    TimerParser::Time32Var,     TimerParser::Time32UVar,  TimerParser::TimeF32Var, TimerParser::TimeFloVar,
    TimerParser::TimeDblVar,    TimerParser::TimerM1Var};
// The entries for AsciiString and Boolean are never read, because device() returns before indexing
// for those kinds.
constexpr std::array<TimerParser, ValueKindCount> kDeviceTimers{
    TimerParser::TimeStringVar /*none*/, TimerParser::TimeCoilVar /*none*/,
    TimerParser::Time16MB,  TimerParser::Time16UMB, TimerParser::Time32MB,  TimerParser::Time32UMB,
    TimerParser::TimeF32MB, TimerParser::TimeFloMB, TimerParser::TimeDblMB, TimerParser::TimerM1MB};

} // namespace

TLineParser* TimerParsers::device(ValueKind kind)
{
    // Callers must check for nullptr before using the parser.
    if (kind == ValueKind::AsciiString || kind == ValueKind::Boolean) return nullptr;
    return &(*this)[kDeviceTimers[size_t(kind)]];
}

// Returns the timer, not the parser, so program() can index the parser array with it. Kind
// position 6 gives TimeF32Var, which is position 7 in TimerParser.
TimerParser TimerParsers::programTimer(ValueKind kind) { return kProgramTimers[size_t(kind)]; }

const QString& TimerParsers::timerName(TimerParser timer) { return names()[size_t(timer)]; }

} // namespace qr
