#pragma once
// The clock variables: the date, time and date-time timers of the data
// module compute every 100 ms the value of each record of their table from
// the clock (or, for date-time variables, from another variable's value),
// store it, queue the history row of a variable logged on every update and
// publish it when it changed.
#include "registry/MqttPublisher.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <optional>
#include <vector>

namespace qr {

class MarkedTimer;

// The value of a field of a JSON text, cut out by position rather than
// parsed, as the date-time sources of the form "$" key ":" variable read it.
struct JsonCut {
    enum class Outcome {
        Value,   // `value` holds the field's text
        NoValue, // the field is not there
        EndPass, // the payload holds no "{" ... "}" pair: the timer's pass ends
    };
    Outcome outcome = Outcome::NoValue;
    QString value;
};
JsonCut JsonKeyCut(const QString& key, const QString& payload);

// The value text of one record at the day count `now`.
// "Function Date", "Function Year", "Function Month", "Function Day": today
// moved by the day offset in Scaling. Throws EConvertError when the offset is
// no whole number or the date is out of range.
QString dateFunctionValue(const VariableRecord& record, double now);
// "Function Time", "Function Hour", "Function Minute", "Function Second".
QString timeFunctionValue(const VariableRecord& record, double now);
// "Function DateTime": the clock, or the date-time source named by Scaling,
// which falls back to the clock whenever it cannot be read. Nothing when the
// JSON cut of a "$" source ends the pass.
std::optional<QString> dateTimeFunctionValue(const VariableRecord& record, const VariableRegistry& registry,
                                             double now);

class ClockVariables {
public:
    explicit ClockVariables(VariableRegistry& registry) : m_registry(registry) {}

    void setPublisher(MqttPublisher* client) { m_client = client; }

    // The three timer handlers (the timer's Tag is the stop marker).
    void TimerDateTimer(const MarkedTimer& timer);
    void TimerTimeTimer(const MarkedTimer& timer);
    void TimerDateTimeTimer(const MarkedTimer& timer);

private:
    template <class Compute>
    void pass(std::vector<VariableRecord>& table, const MarkedTimer& timer, Compute compute);
    void produce(VariableRecord& record, int position, const QString& value);

    VariableRegistry& m_registry;
    MqttPublisher* m_client = nullptr;
    RecordErrors m_errors;
};

} // namespace qr
