// The variable editor's save check against the run time, row for row: a
// table of kinds x a subscription or not x a DDE source or not x formula
// texts, written to a configuration file, rebuilt, worked once by every
// program timer, read once from a DDE server and received once over each
// subscription; the file log tells which rows the run time could not work.
// The check must refuse exactly those.
#include "registry/DdePeer.h"
#include "registry/RebuildFixture.h"

#include "common/RunState.h"
#include "common/ValueKind.h"
#include "engine/BooleanVariables.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProgramSourceCheck.h"
#include "engine/ProgramVariables.h"
#include "engine/TextVariables.h"
#include "engine/TimerParsers.h"
#include "links/mqtt/PublishIngest.h"
#include "platform/DdeClient.h"
#include "platform/MarkedTimer.h"
#include "registry/DdeVariables.h"

#include <QSet>

namespace qr::test {
namespace {

class FormulaRuleTest : public RebuildTest {
protected:
    void SetUp() override
    {
        RebuildTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8()); // the DDE server's socket
    }
    QTemporaryDir runtime;
};

TEST_F(FormulaRuleTest, TheSaveCheckRefusesExactlyWhatTheRunTimeCannotWork)
{
    // the ten kinds as the editor writes them, and as hand-written rows hold them
    QStringList kinds;
    for (const QString& k : valueKindTexts()) kinds << k;
    kinds << QStringLiteral("float") << QStringLiteral("BOOLEAN") << QStringLiteral("ascii strings")
          << QStringLiteral("integer 16-bit (Unsigned)") << QStringLiteral(" Float") << QStringLiteral("Floats")
          << QString(); // NULL
    // Formula Expression and Scaling / Default Data (%N: the variable's own
    // name); a DDE row takes the second alone, its source being the cell.
    const std::pair<const char*, const char*> texts[] = {
        {"Level * 2", "%N * 2"}, {"Level @ 2", "%N @ 2"}, {"(Level", "(%N"},   {"Level # 1", "%N # 1"},
        {"ABS(Level", "ABS(%N"},  {"COM1:x.2", "0"},       {"?Level>1", "a:b"}, {"?Level>1", "?%N>1"},
        {"", "%N @ 2"},           {"$k:Payload", "%N @ 2"}, {"COM1:2.1", "%N # 2"}, {"Level", "%N * 2"},
        {"$k:Payload", "%N * 2"}, {"COM1:2.1", "%N * 2"}, {"Level @ 2", "0"},     {"(Level", "1.5"},
    };

    struct Case {
        QString name;
        FormulaRowText row;
    };
    std::vector<Case> cases;
    ASSERT_TRUE(db.transaction()); // one write of the file for all rows
    addVariable({{"Notes", "Level"}, {"DataType", "Program Variables"}, {"DataDisplay", "Float"}, {"Scaling", "3"},
                 {"DefaultData", "0"}});
    // a JSON payload received over a subscription, which "$" sources read
    addVariable({{"Notes", "Payload"}, {"DataType", "Program Variables"}, {"DataDisplay", "ASCII Strings"},
                 {"Scaling", ""}, {"DefaultData", ""}, {"TopicName", "plant/payload"}});
    for (const QString& kind : kinds)
        for (const bool topic : {false, true})
            for (const bool dde : {false, true})
                for (const auto& [source, scaling] : texts) {
                    const QString name = QStringLiteral("R%1").arg(cases.size());
                    FormulaRowText row;
                    row.notes = name;
                    row.dataType = QStringLiteral("Program Variables");
                    row.dataDisplay = kind;
                    row.scaling = dde ? QStringLiteral("=excel|Sheet1!R1C1") : QString::fromLatin1(source);
                    row.defaultData = QString::fromLatin1(scaling).replace(QStringLiteral("%N"), name);
                    row.topicName = topic ? QStringLiteral("plant/") + name : QString();
                    const QVariant display = kind.isNull() ? QVariant() : QVariant(kind);
                    addVariable({{"Notes", row.notes}, {"DataType", row.dataType}, {"DataDisplay", display},
                                 {"Scaling", row.scaling}, {"DefaultData", row.defaultData},
                                 {"TopicName", row.topicName}, {"RefreshInterval", "1000"}});
                    cases.push_back({name, row});
                }
    // one plain program variable of every kind, so that every kind's table is walked
    for (const QString& kind : valueKindTexts())
        addVariable({{"Notes", QStringLiteral("Plain ") + kind}, {"DataType", "Program Variables"},
                     {"DataDisplay", kind}, {"Scaling", ""}, {"DefaultData", "0"}});

    ASSERT_TRUE(db.commit());

    // What the check says.
    QStringList names{QStringLiteral("Level"), QStringLiteral("Payload")};
    for (const Case& c : cases) names << c.name;
    QSet<QString> refused;
    for (const Case& c : cases) {
        QStringList others = names;
        others.removeOne(c.name);
        try {
            checkProgramSource(c.row, others);
        } catch (const AppException&) {
            refused << c.name;
        }
    }

    // What the run time meets, with every source given a value to work: a
    // payload, a serial text, a DDE cell, a received value.
    rebuild();
    takeLog();
    RunState state;
    ValueList mainDataNew;
    const mqtt::CipherKeys keys;
    mqtt::PublishIngest ingest(registry, state, mainDataNew, keys);
    ingest.ingest(QStringLiteral("plant/payload"), QByteArrayLiteral(R"({"k": 5})"));
    ASSERT_EQ(registry.IsiData(registry.indexOf(QStringLiteral("Payload"))), QStringLiteral(R"({"k": 5})"));
    TimerParsers parsers;
    ValueList dataNew;
    MarkedTimer timer(QStringLiteral("Pass"), 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    TextVariables(registry, parsers).TimeStringVarTimer(timer);
    BooleanVariables(registry, parsers).TimeCoilVarTimer(timer);
    ProgramVariables numbers(registry, parsers, dataNew);
    numbers.setSerialText([] { return QStringLiteral("12345"); });
    for (const ValueKind kind : ProgramVariables::NumericKinds) numbers.tick(kind, timer);

    DdePeer peer;
    peer.start(dir.path(), QStringLiteral("excel"), QStringLiteral(R"({"Sheet1": {"R1C1": "5"}})"));
    LocalDdeClient client(2000);
    DdeVariables dde(registry, client);
    dde.setScaler([&](const QString& formula, const QString& name, const QString& raw) {
        return evaluateScaling(parsers[TimerParser::TimeDDE], dataNew, name, raw, formula, ScalingParseErrors::Raise);
    });
    MarkedTimer ddeTimer(QStringLiteral("TimeDDE"), 500, MarkedTimer::Kind::Message);
    ddeTimer.setTag(tag::Running);
    dde.TimeDDETimer(ddeTimer);
    EXPECT_GT(peer.count(QStringLiteral("REQ")), 0);

    for (const Case& c : cases)
        if (!c.row.topicName.isEmpty())
            ingest.ingest(c.row.topicName, c.row.scaling.startsWith(QLatin1Char('$')) ? QByteArrayLiteral(R"({"k": 5})")
                                                                                     : QByteArrayLiteral("5"));

    QSet<QString> failed;
    for (const QString& line : takeLog()) {
        const QString name = line.left(line.indexOf(QLatin1Char(':')));
        if (name.startsWith(QLatin1Char('R'))) failed << name;
    }

    QStringList differ;
    for (const Case& c : cases)
        if (refused.contains(c.name) != failed.contains(c.name))
            differ << QStringLiteral("%1 [%2|%3|%4|%5]: %6")
                          .arg(c.name, c.row.dataDisplay, c.row.topicName, c.row.scaling, c.row.defaultData,
                               refused.contains(c.name) ? QStringLiteral("refused, runs") : QStringLiteral("saved, fails"));
    std::cout << "[ differential ] " << differ.size() << " of " << cases.size()
              << " rows judged differently by the save check and the run time\n";
    EXPECT_TRUE(differ.isEmpty()) << differ.join('\n').toStdString();
    // the table reaches both sides: each refuses some rows and runs others
    EXPECT_GT(refused.size(), 0);
    EXPECT_LT(refused.size(), qsizetype(cases.size()));
}

} // namespace
} // namespace qr::test
