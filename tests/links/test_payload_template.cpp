// Payload templates: plain, number masks and JSON templates with their
// member tokens, expanded in one pass.
#include "common/AppException.h"
#include "links/mqtt/PayloadTemplate.h"
#include "text/DayCount.h"

#include <gtest/gtest.h>

namespace qr::mqtt {
namespace {

class PayloadTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.appendBoth(QStringLiteral("Temp"), QStringLiteral("20"), QStringLiteral("20"));
        registry.appendBoth(QStringLiteral("Pressure"), QStringLiteral("1013"), QStringLiteral("1013"));
        registry.appendBoth(QStringLiteral("Label"), QStringLiteral("say \"hi\"\\"), QString());
    }
    // A publish topic of variable Temp with that template.
    QString shape(const QString& tmpl, const QString& message)
    {
        registry.FormatList.clear();
        registry.PublishList.clear();
        registry.FormatList.append(QStringLiteral("plant/t"), tmpl);
        registry.PublishList.append(QStringLiteral("plant/t"), QStringLiteral("Temp"));
        return shapePayload(QStringLiteral("plant/t"), message, registry, now);
    }

    VariableRegistry registry;
    const double now = toDayCount(QDate(2024, 1, 2), QTime(14, 5, 33, 123));
};

TEST_F(PayloadTemplateTest, PlainAndNumberMaskTemplates)
{
    EXPECT_EQ(shapePayload(QStringLiteral("no/template"), QStringLiteral(" 5 "), registry, now), QStringLiteral("5"));
    const struct {
        const char* tmpl;
        const char* message;
        const char* payload;
    } cases[] = {
        {"", " 7.5 ", "7.5"},
        {"0.00", " 3.14159 ", "3.14159"}, // no "#": not a mask
        {"#0.00", " 3.14159 ", "3.14"},
        {"#,##0.0", "12345.67", "12,345.7"},
        {"#0.0 'kPa'", "-2", "-2.0 kPa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.message)), QString::fromUtf8(c.payload)) << c.tmpl;
    EXPECT_THROW(shape(QStringLiteral("#0.0"), QStringLiteral("abc")), AppException);
}

TEST_F(PayloadTemplateTest, JsonTemplates)
{
    const struct {
        const char* tmpl;
        const char* message;
        const char* payload;
    } cases[] = {
        // the last member's value token: epoch seconds of the local clock
        {"{\"v\":Temp,\"ts\":UNIXTIME}", "21.5", "{\"v\":21.5,\"ts\":1704204333}"},
        {"{\"v\":Temp,\"ts\":timestamp}", "21.5", "{\"v\":21.5,\"ts\":1704204333}"},
        // a token followed by another member also holds that member's key: it stays
        {"{\"ts\":UNIXTIME,\"v\":Temp}", "21.5", "{\"ts\":UNIXTIME,\"v\":21.5}"},
        {"{\"v\":\"Temp\",\"t\":ISOTIME}", "21.5", "{\"v\":\"21.5\",\"t\":\"2024-01-02T14.05.33,123Z\"}"},
        {"{\"v\":Temp,\"t\":CPUTIME}", "1", "{\"v\":1,\"t\":\"2024-01-02 14:05:33\"}"},
        // another variable's current value, JSON-escaped
        {"{\"v\":Temp,\"p\":Pressure}", "1", "{\"v\":1,\"p\":1013}"},
        {"{\"v\":Temp,\"l\":\"Label\"}", "1", "{\"v\":1,\"l\":\"say \\\"hi\\\"\\\\\"}"},
        // the name is replaced wherever it occurs, also inside other words
        {"{\"Temperature\":Temp}", "21.5", "{\"21.5erature\":21.5}"},
        // a template without the variable's name gives the trimmed value
        {"{\"v\":Pressure}", " 21.5 ", "21.5"},
        // one pass: an inserted value is never a token again
        {"{\"v\":Temp}", "Pressure", "{\"v\":Pressure}"},
        {"{\"v\":\"Temp\"}", "UNIXTIME", "{\"v\":\"UNIXTIME\"}"},
        {"{\"v\":\"Temp\"}", "a\"b", "{\"v\":\"a\\\"b\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.message)), QString::fromUtf8(c.payload)) << c.tmpl;

    // no publish entry for the topic: the trimmed value
    registry.PublishList.clear();
    EXPECT_EQ(shapePayload(QStringLiteral("plant/t"), QStringLiteral(" 2 "), registry, now), QStringLiteral("2"));
}

} // namespace
} // namespace qr::mqtt
