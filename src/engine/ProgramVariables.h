#pragma once
// The numeric program variables: eight paced timers of the data module, one
// per numeric value kind, walk the kind's program table every 100 ms. Each
// record's source (Scaling) gives a value text: a field of a JSON text held
// by another variable ("$"), a piece of the serial text ("COM"), one of two
// alternatives chosen by a condition ("?") or a formula. The text is stored
// as it comes - no timer converts, rounds or formats by kind - after an
// optional scaling formula in DefaultData that names the variable itself.
// "$" and "COM" values of a variable logged on every update get a history
// row; every record is published when its value changed.
//
// The JSON key rule, the serial rule, the conditional and the pass frame are
// shared with the text and Boolean program variables.
#include "common/ValueKind.h"
#include "registry/MqttPublisher.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qr {

class MarkedTimer;
class TLineParser;
class TimerParsers;

// The value text of the variable of that name (first entry ignoring letter
// case), nothing when no entry has it.
std::optional<QString> variableValue(const VariableRegistry& registry, const QString& name);

// "$" key ":" name: the value of the field key of the JSON text held by the
// variable name, cut out by text from the first occurrence of the key (so
// "temp" may be found inside "settemp"). Not trimmed. Nothing when the
// source has no key, the variable does not exist or still holds "0", or the
// key, its closing "}" or its key-quote-colon are missing.
std::optional<QString> JsonKeyValue(const QString& source, const VariableRegistry& registry);

// "COM" n ":" selector: a piece of the serial text. `start` is the result
// when the selector picks nothing ("0" for the numeric and Boolean kinds,
// the empty text for the text kind); the caller stores only a result that
// is not empty. The selector is everything after the first ":" (the whole
// source when there is none): empty - the whole text, trimmed; "from.count"
// - count characters from character from (counted from 1); ",k" - the k-th
// comma-separated piece. Throws EConvertError when from, count or k is no
// decimal integer (a configuration fault).
QString SerialValue(const QString& source, const QString& serialText, const QString& start);

// "?" condition of the numeric and text kinds: the condition (the source
// after "?") is evaluated against the current values, an evaluation error
// counting as "FALSE". DefaultData "a:b" gives a when it holds ("TRUE") and
// b otherwise, each read as a variable's value when it names one; a
// non-variable b gives nothing (no store), and a DefaultData without ":"
// gives "0" when the condition does not hold. Parse errors are raised.
std::optional<QString> ConditionalValue(TLineParser& parser, const VariableRecord& record,
                                        const VariableRegistry& registry);

// What working one record asks of the pass that walks a program table.
enum class RecordStep {
    Publish, // publish on change, then the stop-marker check
    Skip,    // no publish; the stop-marker check
    EndPass, // the pass ends at this record: no publish, no further records
};

// The pass every program-variable timer runs over its table. A tick that
// begins with the timer's stop marker does nothing. Otherwise each record,
// in table order, is worked by `work` and then, as it asks, published on
// change (its position in the table is the packet identifier); the stop
// marker is seen after every record; ValuesProduced is set at the end of the
// pass, however it ended.
//
// A record whose value from outside breaks its formula, or whose formula,
// condition, scaling or selector cannot be read at all, keeps its old value
// with one file-log line per record and error kind; the pass goes on and
// nothing reaches the exception policy. A record that failed is still
// published on change.
void programPass(std::vector<VariableRecord>& table, const MarkedTimer& timer, VariableRegistry& registry,
                 MqttPublisher* client, RecordErrors& errors, const std::function<RecordStep(VariableRecord&)>& work);

// What the program-variable timers (numeric, text, Boolean) share: the
// registry and the parsers they work with, the client they publish on, the
// serial text their "COM" sources read, and the per-record error log.
class ProgramTimerBase {
public:
    void setPublisher(MqttPublisher* client) { m_client = client; }
    // Where the serial text (the whole text received on the serial port so
    // far) is read from; the empty text until one is set.
    void setSerialText(std::function<QString()> serialText) { m_serialText = std::move(serialText); }
    // The per-record error log of the passes.
    RecordErrors& recordErrors() { return m_errors; }

protected:
    ProgramTimerBase(VariableRegistry& registry, TimerParsers& parsers) : m_registry(registry), m_parsers(parsers) {}

    VariableRegistry& m_registry;
    TimerParsers& m_parsers;
    MqttPublisher* m_client = nullptr;
    std::function<QString()> m_serialText;
    RecordErrors m_errors;
};

class ProgramVariables : public ProgramTimerBase {
public:
    // `dataNew` is the data module's scratch list of raw values, which the
    // scaling formulas read and which outlives every rebuild.
    ProgramVariables(VariableRegistry& registry, TimerParsers& parsers, ValueList& dataNew)
        : ProgramTimerBase(registry, parsers), m_dataNew(dataNew) {}

    // One tick of the program timer of a numeric kind: a programPass over the
    // kind's table (the timer's Tag is the stop marker).
    void tick(ValueKind kind, const MarkedTimer& timer);

    // The eight numeric kinds in table order, and their timers' names
    // ("Time16Var" ... "TimerM1Var").
    static constexpr ValueKind NumericKinds[] = {ValueKind::Int16, ValueKind::UInt16, ValueKind::Int32,
                                                 ValueKind::UInt32, ValueKind::Float32Signed, ValueKind::Float,
                                                 ValueKind::Double, ValueKind::Modulo10000};
    static const QString& timerName(ValueKind kind);

private:
    void compute(VariableRecord& record, TLineParser& parser);
    // Stores raw value v, through the record's scaling formula when its
    // DefaultData names the variable itself. Returns the stored text.
    std::optional<QString> scaledStore(VariableRecord& record, TLineParser& parser, const QString& v);

    ValueList& m_dataNew;
};

} // namespace qr
