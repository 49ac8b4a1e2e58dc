#pragma once
// A program table of one value kind filled by hand, with the timer whose Tag
// is the stop marker, the data module's parsers and a serial text: what the
// text and Boolean program-variable tests drive their handler against.
#include "ProducerFixture.h"

#include "common/AppException.h"
#include "engine/TimerParsers.h"
#include "platform/MarkedTimer.h"

#include <functional>
#include <optional>

namespace qr::test {

class ProgramTableTest : public ProducerTest {
protected:
    ProgramTableTest(const char* timerName, ValueKind kind)
        : timer(QString::fromLatin1(timerName), 100, MarkedTimer::Kind::Paced), kind(kind)
    {
        timer.setTag(tag::Running);
    }

    // Adds a variable (initial value `initial`) and its record to the
    // table; LastPublished starts as DefaultData, as after a rebuild.
    VariableRecord& addProgram(const QString& name, const QString& scaling, const QString& defaultData = {},
                               const QString& initial = QStringLiteral("init"))
    {
        VariableRecord r;
        r.Notes = name;
        r.Scaling = scaling;
        r.DataDisplay = valueKindTexts()[size_t(kind)];
        r.DefaultData = defaultData;
        r.LastPublished = defaultData;
        r.ValueIndex = add(name, initial);
        std::vector<VariableRecord>& t = table();
        t.push_back(r);
        return t.back();
    }

    std::vector<VariableRecord>& table() { return registry.ProgramTables[size_t(kind)]; }

    // Runs one tick; the class name of what it raised to the exception
    // policy, or nothing.
    std::optional<QString> raisedBy(const std::function<void()>& tick)
    {
        try {
            tick();
        } catch (const AppException& e) {
            return e.className();
        }
        return std::nullopt;
    }

    // Empties the registry, its tables included: only the operator entry stays.
    void restart() { registry.reset(QStringLiteral("anonymous")); }

    TimerParsers parsers;
    QString serialText;
    MarkedTimer timer;
    ValueKind kind;
};

} // namespace qr::test
