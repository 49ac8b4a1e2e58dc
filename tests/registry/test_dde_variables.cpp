// The DDE timer against a real DDE-like server on a local socket: reads,
// links that fail, item errors, a slow server, pokes and publish on change.
#include "registry/DdePeer.h"
#include "engine/CLineParser.h"
#include "engine/FormulaProtocol.h"
#include "engine/ProducerFixture.h"
#include "platform/DdeClient.h"
#include "platform/MarkedTimer.h"
#include "registry/DdeVariables.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <stdexcept>

namespace qr::test {
namespace {

// The whole notice text shown when a poke fails; the tests compare it exactly.
const QString CannotPoke = QStringLiteral(
    "|<P align=\"center\"><b>WARNING</b></P><br><br>TALVO Quantrove Cannot Poke Data to DDE Server");

// Builds on `ProducerTest` and adds a run-time folder of its own, a socket DDE client, the
// `DdeVariables` under test bound to `registry` and that client, and its timer tagged Running.
class DdeTest : public ProducerTest {
protected:
    void SetUp() override
    {
        ProducerTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        // a run-time folder of this test program alone
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        timer.setTag(tag::Running);
        dde.setPublisher(&publisher);
        // Scaling formulas go through `evaluateScaling` with the fixture's parser and `dataNew`.
        // For example, D reads "21", and its formula "D*2" stores "42".
        dde.setScaler([this](const QString& formula, const QString& name, const QString& raw) {
            return evaluateScaling(parser, dataNew, name, raw, formula);
        });
    }

    // A DDE variable with an entry of its own; returns its position.
    int variable(const QString& name, const QString& source, const QString& value = QStringLiteral("old"))
    {
        // `Scaling` holds the DDE source text and `ValueIndex` points at the variable's entry.
        // `LastPublished` starts at "0".
        VariableRecord r;
        r.Notes = name;
        r.Scaling = source;
        r.LastPublished = QStringLiteral("0");
        r.ValueIndex = add(name, value);
        registry.DdeTable.push_back(r);
        return int(registry.DdeTable.size()) - 1;
    }
    VariableRecord& record(int position) { return registry.DdeTable[size_t(position)]; }

    void tick()
    {
        // Cleared before each tick so a check sees only what this tick set.
        registry.ValuesProduced = false;
        dde.TimeDDETimer(timer);
    }

    QTemporaryDir runtime;
    LocalDdeClient client{300};
    DdeVariables dde{registry, client};
    MarkedTimer timer{QStringLiteral("TimeDDE"), 500, MarkedTimer::Kind::Message};
    TLineParser parser;
    ValueList dataNew;
};

TEST(DdeServiceName, LowerCasedAndLimitedToSafeCharacters)
{
    struct Case {
        const char* service;
        const char* socket;
    } cases[] = {
        {"Excel", "dde-excel"},        {"My_Srv.1-x", "dde-my_srv.1-x"}, {"", ""},         {"ex cel", ""},
        {"../etc", ""},                {"a/b", ""},                      {"Sp\xc3\xa9" "cial", ""}, {"x;rm", ""},
        {"a\nb", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalDdeClient::socketName(QString::fromUtf8(c.service)), QLatin1String(c.socket)) << c.service;
    // A 61-character name gives no socket name. The cases above show that a name is lower-cased
    // and given the "dde-" prefix, and that any character outside letters, digits, "_", "." and
    // "-" empties it.
    EXPECT_EQ(LocalDdeClient::socketName(QString(61, QLatin1Char('a'))), QString()); // longer than a socket name may be
}

TEST(DdeSourceText, SplitsServiceTopicAndItem)
{
    // The leading "=" is dropped and each part is trimmed, while inner spaces such as "Sheet 1"
    // stay.
    const DdeSource s = parseDdeSource(QStringLiteral("= Excel | Sheet 1 ! R1C1 "));
    EXPECT_EQ(s.service, QStringLiteral("Excel"));
    EXPECT_EQ(s.topic, QStringLiteral("Sheet 1"));
    EXPECT_EQ(s.item, QStringLiteral("R1C1"));
    // An item longer than 255 characters is cut to 255.
    EXPECT_EQ(parseDdeSource(QStringLiteral("=a|b!") + QString(300, QLatin1Char('x'))).item.size(), 255);
    const DdeSource none = parseDdeSource(QStringLiteral("=Excel"));
    // Text with no "|" and no "!" yields three empty parts.
    EXPECT_TRUE(none.service.isEmpty() && none.topic.isEmpty() && none.item.isEmpty());
}

TEST_F(DdeTest, ReadsItemsOverOneLinkAndStoresThemLikeTheDevicePoll)
{
    DdePeer peer;
    peer.start(logDir.path(), QStringLiteral("excel"),
               QStringLiteral(R"({"Sheet 1": {"R1C1": "  42  ", "R1C2": "hello world", "R2C1": "", "R3C1": "21"}})"));
    const int a = variable(QStringLiteral("A"), QStringLiteral("=Excel|Sheet 1!R1C1"));
    variable(QStringLiteral("B"), QStringLiteral("= Excel | Sheet 1 ! R1C2"));
    variable(QStringLiteral("C"), QStringLiteral("=Excel|Sheet 1!R2C1"), QStringLiteral("7"));
    const int d = variable(QStringLiteral("D"), QStringLiteral("=Excel|Sheet 1!R3C1"));
    // `DefaultData` acts as D's scaling formula.
    record(d).DefaultData = QStringLiteral("D*2");
    record(a).LogEveryUpdate = true;
    // The "A=17" entry gives A the log ID 17. With `LogEveryUpdate` set, the store queues exactly
    // one row, with ID 17 and value "42".
    registry.SaveDataList.append(QStringLiteral("A=17"));

    tick();
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_EQ(value(QStringLiteral("A")), QStringLiteral("42"));
    // `IsiLama` is the previous value, so it holds the entry as it was before the tick.
    EXPECT_EQ(registry.IsiLama(registry.indexOf(QStringLiteral("A"))), QStringLiteral("old"));
    EXPECT_EQ(value(QStringLiteral("B")), QStringLiteral("hello world"));
    EXPECT_EQ(value(QStringLiteral("C")), QStringLiteral("7")) << "an empty item text stores nothing";
    EXPECT_EQ(value(QStringLiteral("D")), QStringLiteral("42")) << "scaled by its formula";
    ASSERT_EQ(registry.LogQueue.size(), 1u);
    EXPECT_EQ(registry.LogQueue.rows().front().ID, 17);
    EXPECT_EQ(registry.LogQueue.rows().front().DataValue, QStringLiteral("42"));
    // Four records share one service and topic, so one CONNECT carries four REQ lines.
    EXPECT_EQ(peer.count(QStringLiteral("CONNECT")), 1) << "records of one service and topic share one link";
    EXPECT_EQ(peer.count(QStringLiteral("REQ")), 4);
    EXPECT_FALSE(client.linked()) << "the link is closed between ticks";

    tick();
    EXPECT_EQ(peer.count(QStringLiteral("CONNECT")), 2) << "the first record's link is set up every tick";
}

TEST_F(DdeTest, LinksThatFailAndItemErrorsLeaveValuesAsTheyAre)
{
    DdePeer peer;
    // The peer serves only Sheet1, so Sheet2 is refused and R5C5 is an item error.
    peer.start(logDir.path(), QStringLiteral("excel"), QStringLiteral(R"({"Sheet1": {"R1C1": "1", "R9C9": "9"}})"));
    variable(QStringLiteral("Good"), QStringLiteral("=Excel|Sheet1!R1C1"));
    variable(QStringLiteral("NoTopic"), QStringLiteral("=Excel|Sheet2!R1C1"));
    variable(QStringLiteral("NoService"), QStringLiteral("=Word|Sheet1!R1C1"));
    // "../dde-excel" has no socket name, so no link is made and the value stays.
    variable(QStringLiteral("Unsafe"), QStringLiteral("=../dde-excel|Sheet1!R1C1"));
    variable(QStringLiteral("NoItem"), QStringLiteral("=Excel|Sheet1!R5C5"));
    variable(QStringLiteral("Again"), QStringLiteral("=EXCEL|Sheet1!R9C9")); // the socket name is lower-cased

    tick();
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_EQ(value(QStringLiteral("Good")), QStringLiteral("1"));
    for (const char* name : {"NoTopic", "NoService", "Unsafe", "NoItem"})
        EXPECT_EQ(value(QLatin1String(name)), QStringLiteral("old")) << name;
    EXPECT_EQ(value(QStringLiteral("Again")), QStringLiteral("9"));
    // Sheet1, Sheet2 (refused), Sheet1 again for NoItem, and once more for
    // "EXCEL": services are compared exactly as written
    EXPECT_EQ(peer.count(QStringLiteral("CONNECT")), 4);
    // None of these failures shows a notice.
    EXPECT_TRUE(notices->shown.isEmpty());
}

TEST_F(DdeTest, SlowServerIsBoundedAndStoresNothing)
{
    DdePeer peer;
    // The peer answers each request after 3 s.
    peer.start(logDir.path(), QStringLiteral("slow"), QStringLiteral(R"({"T": {"a": "1", "b": "2"}})"), {}, 3.0);
    variable(QStringLiteral("A"), QStringLiteral("=slow|T!a"));
    variable(QStringLiteral("B"), QStringLiteral("=slow|T!b"));
    QElapsedTimer elapsed;
    elapsed.start();
    tick();
    // one missed answer drops the link: the next record does not wait again
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_EQ(value(QStringLiteral("A")), QStringLiteral("old"));
    EXPECT_EQ(value(QStringLiteral("B")), QStringLiteral("old"));
}

TEST_F(DdeTest, PendingPokeIsServedByTheTimerAndReadBackNextTick)
{
    DdePeer peer;
    // "Fixed" is read-only, so the peer refuses pokes to it.
    peer.start(logDir.path(), QStringLiteral("excel"),
               QStringLiteral(R"({"Sheet1": {"R1C1": "1", "Fixed": "5"}})"), {QStringLiteral("Fixed")});
    variable(QStringLiteral("A"), QStringLiteral("=Excel|Sheet1!R1C1"));
    variable(QStringLiteral("F"), QStringLiteral("=Excel|Sheet1!Fixed"));

    // The space before the item is trimmed as in reading. The value "a b%c" is replaced by the
    // next request before any tick.
    dde.requestPoke(QStringLiteral("=Excel|Sheet1! R1C1"), QStringLiteral("a b%c"));
    dde.requestPoke(QStringLiteral("=Excel|Sheet1!R1C1"), QStringLiteral("12.5")); // a second write replaces the first
    tick();
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_FALSE(dde.pendingPoke().waiting());
    // The tick that serves the poke reads nothing, so "12.5" arrives only on the following tick.
    EXPECT_EQ(value(QStringLiteral("A")), QStringLiteral("old")) << "a poke tick reads nothing";
    EXPECT_EQ(peer.count(QStringLiteral("POKE")), 1);
    EXPECT_TRUE(notices->shown.isEmpty());
    tick();
    EXPECT_EQ(value(QStringLiteral("A")), QStringLiteral("12.5"));

    // refused by the server, or no server at all: reported and dropped
    for (const char* source : {"=Excel|Sheet1!Fixed", "=Nowhere|Sheet1!R1C1"}) {
        // Cleared so that each source's notice is checked on its own.
        notices->shown.clear();
        dde.requestPoke(QLatin1String(source), QStringLiteral("9"));
        tick();
        EXPECT_EQ(notices->shown, QStringList{CannotPoke}) << source;
        EXPECT_FALSE(dde.pendingPoke().waiting()) << source;
    }
    tick();
    // The refused poke left "Fixed" at "5".
    EXPECT_EQ(value(QStringLiteral("F")), QStringLiteral("5"));
}

TEST_F(DdeTest, PublishesOncePerChangeOfTheValueRead)
{
    DdePeer peer;
    peer.start(logDir.path(), QStringLiteral("excel"), QStringLiteral(R"({"S": {"a": "1", "b": "x"}})"));
    const int a = variable(QStringLiteral("A"), QStringLiteral("=Excel|S!a"));
    record(a).PublishName = QStringLiteral("plant/a");
    // The record gets no `ValueIndex` from `variable()`, yet it is still read and published.
    VariableRecord noEntry; // a DDE variable without an entry still publishes what it read
    noEntry.Notes = QStringLiteral("N");
    noEntry.Scaling = QStringLiteral("=Excel|S!b");
    noEntry.PublishName = QStringLiteral("plant/n");
    noEntry.LastPublished = QStringLiteral("0");
    registry.DdeTable.push_back(noEntry);

    tick();
    tick();
    // Two ticks read the same values, and each variable is published only once.
    EXPECT_EQ(publisher.sent, (QStringList{QStringLiteral("plant/a|1|0"), QStringLiteral("plant/n|x|1")}));
    dde.requestPoke(QStringLiteral("=Excel|S!a"), QStringLiteral("2"));
    tick();
    tick();
    tick();
    // After the poke tick, the next read brings "2", which is one new publish; the further ticks
    // add none.
    EXPECT_EQ(publisher.sent.size(), 3);
    EXPECT_EQ(publisher.sent.last(), QStringLiteral("plant/a|2|0"));
}

// A conversation that raises where the tests tell it to.
class ThrowingConversation : public DdeClient {
public:
    // Switches that make `openLink` or `poke` throw. `open` backs `linked`, and `pokes` counts
    // attempts, including ones that throw.
    bool throwOnOpen = false;
    bool throwOnPoke = false;
    bool open = false;
    int pokes = 0;
    bool openLink() override
    {
        if (throwOnOpen) throw std::runtime_error("link broke");
        return open = true;
    }
    void closeLink() override { open = false; }
    bool linked() const override { return open; }
    // Every item reads "3".
    QString requestItem(const QString&) override { return QStringLiteral("3"); }
    bool poke(const QString&, const QString&) override
    {
        ++pokes;
        if (throwOnPoke) throw std::runtime_error("poke broke");
        return true;
    }
};

TEST_F(DdeTest, StopMarkerFirstRecordAndExceptionsEndTheTickAsTheyShould)
{
    ThrowingConversation conv;
    DdeVariables work(registry, conv);
    variable(QStringLiteral("A"), QStringLiteral("=svc|t!i"));

    // A Stopped tag at the start of the tick ends it before any work.
    timer.setTag(tag::Stopped);
    registry.ValuesProduced = false;
    work.TimeDDETimer(timer);
    EXPECT_FALSE(registry.ValuesProduced) << "a tick that begins with the stop marker changes nothing";
    timer.setTag(tag::Running);

    // an exception while linking ends the tick: no ValuesProduced, the poke waits
    conv.throwOnOpen = true;
    // The poke is requested while `openLink` throws, so it is never attempted and stays waiting.
    work.requestPoke(QStringLiteral("=svc|t!i"), QStringLiteral("8"));
    registry.ValuesProduced = false;
    work.TimeDDETimer(timer);
    EXPECT_FALSE(registry.ValuesProduced);
    EXPECT_TRUE(work.pendingPoke().waiting());
    EXPECT_EQ(conv.pokes, 0);

    // a poke that raises was attempted: reported and dropped
    conv.throwOnOpen = false;
    conv.throwOnPoke = true;
    // Now the link opens but the poke throws. That counts as one attempt, drops the poke and shows
    // `CannotPoke`.
    work.TimeDDETimer(timer);
    EXPECT_EQ(conv.pokes, 1);
    EXPECT_FALSE(work.pendingPoke().waiting());
    EXPECT_EQ(notices->shown, QStringList{CannotPoke});

    // a first record without "|" only raises ValuesProduced; a poke keeps waiting
    record(0).Scaling = QStringLiteral("=svc");
    work.requestPoke(QStringLiteral("=svc|t!i"), QStringLiteral("8"));
    registry.ValuesProduced = false;
    work.TimeDDETimer(timer);
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_TRUE(work.pendingPoke().waiting());

    // Resetting drops the waiting poke and clears the client's service and topic.
    work.resetConversation();
    EXPECT_FALSE(work.pendingPoke().waiting());
    EXPECT_TRUE(conv.service().isEmpty() && conv.topic().isEmpty());
}

} // namespace
} // namespace qr::test
