// Received PUBLISH payloads into the registry: JSON members, scaling,
// deciphering, history rows and the flags, without a network.
#include "MqttTestKit.h"
#include "links/mqtt/JsonMember.h"
#include "links/mqtt/PublishIngest.h"

#include <gtest/gtest.h>

namespace qr::mqtt {
namespace {

// The table covers both quote styles and a space kept before the value. It also checks that the
// first matching member is taken, even inside an array or a nested object, that character
// references are decoded and that escaped line breaks are dropped. The last cases separate a
// missing member (NoValue) from a payload with no complete object (NoObject).
TEST(JsonMember, CutsTheMemberValueByText)
{
    using O = JsonMember::Outcome;
    const struct {
        const char* payload;
        const char* key;
        O outcome;
        const char* value;
    } cases[] = {
        {"{\"t\":\"21.5\",\"h\":40}", "t", O::Value, "21.5"},
        {"{'t':21.5,'h':40}", "t", O::Value, "21.5"},
        {"{\"h\":40,\"t\": 21.5}", "t", O::Value, " 21.5"},             // not trimmed
        {"[{\"t\":1},{\"t\":2}]", "t", O::Value, "1"},                  // the first object
        {"{\"rows\":[{\"t\":7}]}", "t", O::Value, "7"},
        {"{\"t\":\"a&#44;b\"}", "t", O::Value, "a,b"},                  // references decoded
        {"{\"t\":\\n\"5\"}", "t", O::Value, "5"},                       // escaped line breaks removed
        {"{\"h\":40}", "t", O::NoValue, ""},
        {"{\"a\":{\"t\":1}}", "t", O::Value, "1"},
        {"no object at all", "t", O::NoObject, ""},
        {"{\"t\":1", "t", O::NoObject, ""},
    };
    for (const auto& c : cases) {
        const JsonMember m = extractJsonMember(QString::fromUtf8(c.payload), QString::fromUtf8(c.key));
        // The payload is streamed into each failure message so the failing case can be told apart;
        // the value is compared only when a value is expected.
        EXPECT_EQ(int(m.outcome), int(c.outcome)) << c.payload;
        if (c.outcome == O::Value) EXPECT_EQ(m.value, QString::fromUtf8(c.value)) << c.payload;
    }
}

// SetUp subscribes four topics: plant/temp scaled by "Temp*2", plant/json reading member t into
// Json through "$t:Json", plant/secret with 321, and plant/ghost naming a variable that does not
// exist. The SaveDataList entry pairs Temp with "17", the ID the logged history row carries.
class PublishIngestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureApp();
        temp = rig.addVariable(QStringLiteral("Temp"));
        rig.addVariable(QStringLiteral("Json"));
        rig.subscribeVariable(QStringLiteral("plant/temp"), QStringLiteral("Temp"), 0, QStringLiteral("Temp*2"));
        rig.subscribeVariable(QStringLiteral("plant/json"), QStringLiteral("Json"), 0, QString(),
                              QStringLiteral("$t:Json"));
        // Enciphering with 321 and ingesting on this topic reads the plain value back, while 322
        // is dropped, so this argument is the key the payload must decipher with; the other
        // subscriptions pass 0.
        rig.subscribeVariable(QStringLiteral("plant/secret"), QStringLiteral("Temp"), 321);
        rig.subscribeVariable(QStringLiteral("plant/ghost"), QStringLiteral("NoSuchVariable"));
        rig.registry.SaveDataList.append(QStringLiteral("Temp"), QStringLiteral("17"));
    }
    void ingest(const char* topic, const QByteArray& payload) { ingester.ingest(QString::fromUtf8(topic), payload); }
    QString value(const char* name) const { return rig.registry.IsiData(rig.registry.indexOf(QString::fromUtf8(name))); }

    test::ClientRig rig;
    // The ingester and the EncryptStr calls in the tests take this same object, so enciphered
    // payloads are built with the keys ingest uses.
    CipherKeys keys{100, 200};
    // rig and keys are declared before ingester, so they are constructed before it is given
    // references to them.
    PublishIngest ingester{rig.registry, rig.state, rig.MainDataNew, keys};
    // The index addVariable returns for Temp; it stays -1 until SetUp runs.
    int temp = -1;
    test::LogFolder log;
};

TEST_F(PublishIngestTest, ScaledValueIsStoredLoggedAndFlagged)
{
    // The upper-case topic still reaches the plant/temp subscription, and " 21 " through "Temp*2"
    // stores 42.
    ingest("PLANT/TEMP", " 21 ");
    EXPECT_EQ(value("Temp"), QStringLiteral("42"));
    EXPECT_EQ(rig.registry.IsiLama(temp), QStringLiteral("0"));
    EXPECT_EQ(rig.MainDataNew.textAt(0), QStringLiteral("Temp= 21 ")); // the raw payload for the formula
    ASSERT_EQ(rig.registry.LogQueue.size(), 1u);
    // The history row takes its ID, 17, from the SaveDataList entry added in SetUp.
    EXPECT_EQ(rig.registry.LogQueue.rows().front().ID, 17);
    EXPECT_EQ(rig.registry.LogQueue.rows().front().DataValue, QStringLiteral("42"));
    EXPECT_TRUE(rig.registry.ValuesProduced);
    EXPECT_TRUE(rig.state.ChartFeedReady);
}

TEST_F(PublishIngestTest, JsonMemberAndTopicsThatStoreNothing)
{
    ingest("plant/json", "{\"t\":\"21.5\",\"h\":40}");
    EXPECT_EQ(value("Json"), QStringLiteral("21.5"));
    ingest("plant/json", "{'t':22,'h':40}");
    EXPECT_EQ(value("Json"), QStringLiteral("22"));
    ingest("plant/json", "{\"h\":40}"); // no member: the value stays
    EXPECT_EQ(value("Json"), QStringLiteral("22"));

    // a topic nobody subscribes only releases the strip charts
    rig.registry.ValuesProduced = false;
    rig.state.ChartFeedReady = false;
    ingest("other/topic", "1");
    EXPECT_TRUE(rig.state.ChartFeedReady);
    EXPECT_FALSE(rig.registry.ValuesProduced);
    // a topic whose variable is missing, or an empty payload: flags only
    ingest("plant/ghost", "1");
    EXPECT_TRUE(rig.registry.ValuesProduced);
    // A payload of spaces only counts as empty, so Temp keeps the "0" a new variable reads.
    ingest("plant/temp", "   ");
    EXPECT_EQ(value("Temp"), QStringLiteral("0"));
}

TEST_F(PublishIngestTest, ObfuscatedPayloadsDecipherOrAreDropped)
{
    // EncryptStr's result is dereferenced, so the test relies on it enciphering successfully.
    ingest("plant/secret", *EncryptStr(QStringLiteral("55.5"), 321, keys));
    EXPECT_EQ(value("Temp"), QStringLiteral("55.5"));
    // another key: dropped (never stored as "0"), logged once without the key
    ingest("plant/secret", *EncryptStr(QStringLiteral("66"), 322, keys));
    // Plain text does not decipher either; together with the 322 payload that is two failures but,
    // below, one log line.
    ingest("plant/secret", "plain text");
    EXPECT_EQ(value("Temp"), QStringLiteral("55.5"));
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("does not decipher")), 1);
    // Neither the key nor the deciphered or sent values may appear in the log.
    EXPECT_FALSE(text.contains(QStringLiteral("321")));
    EXPECT_FALSE(text.contains(QStringLiteral("66")));
}

TEST_F(PublishIngestTest, ScalingFailuresKeepTheOldValue)
{
    // a formula that does not parse: the old value stays, one line for the
    // variable however many payloads arrive
    rig.registry.store(temp, QStringLiteral("7"));
    // Index 0 of ScalingList is the plant/temp formula, the first subscription; "Temp*(" leaves a
    // bracket open.
    rig.registry.ScalingList.setValue(0, QStringLiteral("Temp*("));
    ingest("plant/temp", "5");
    ingest("plant/temp", "6");
    EXPECT_EQ(value("Temp"), QStringLiteral("7"));
    EXPECT_EQ(log.text().count(QStringLiteral("Temp: EBracketError")), 1) << log.text().toStdString();
    rig.registry.store(temp, QStringLiteral("9"));
    rig.registry.ScalingList.setValue(0, QStringLiteral("Temp*2"));
    // The payload is put into the formula in place of Temp, so a payload that is itself a broken
    // expression fails scaling and the stored "9" stays.
    ingest("plant/temp", "ABS(1+)");               // a value that breaks the formula
    EXPECT_EQ(value("Temp"), QStringLiteral("9"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("breaks the scaling formula")));
}

} // namespace
} // namespace qr::mqtt
