// The program as started: the text and Boolean program timers run this
// engine's handlers, so a JSON list received into a variable becomes entries
// of its own, a template follows its variables and a Boolean list match and
// formula follow the values they watch.
#include "shell/ShellFixture.h"

namespace qr::test {
namespace {

using TextBooleanWiringTest = ShellFixture;

TEST_F(TextBooleanWiringTest, StartedProgramTicksTextAndBooleanVariables)
{
    const char* rows[][5] = {
        // ID, Notes, DataDisplay, Scaling, DefaultData
        {"1", "Rows", "ASCII Strings", "", ""},
        {"2", "Tbl", "ASCII Strings", "@Rows", ""},
        {"3", "Tank", "Double", "", "42"},
        {"4", "Greeting", "ASCII Strings", "", "Level is {Tank}"},
        {"5", "Mode", "ASCII Strings", "", "start"},
        {"6", "Running", "Boolean", "?RUN:START", "Mode"},
        {"7", "High", "Boolean", "Tank>40", "0"},
    };
    QString statements;
    for (const auto& r : rows)
        statements += QStringLiteral("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, "
                                     "TagDataFormat, RefreshInterval) VALUES (%1, '%2', 'Program Variables', '%3', "
                                     "'%4', '%5', '', '1000');\n")
                          .arg(r[0], r[1], r[2], r[3], r[4]);
    sql(statements);
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    DataScreen& d = *shell->data;
    VariableRegistry& r = shell->main->registry;
    const auto valueOf = [&r](const char* name) { return r.IsiData(r.indexOf(QString::fromLatin1(name))); };

    MarkedTimer* text = d.timer(QStringLiteral("TimeStringVar"));
    MarkedTimer* coil = d.timer(QStringLiteral("TimeCoilVar"));
    ASSERT_TRUE(text && coil);
    EXPECT_TRUE(text->enabled());
    EXPECT_TRUE(coil->enabled());

    // as the MQTT receive path would store it
    r.store(r.indexOf(QStringLiteral("Rows")), QStringLiteral(R"([{"id":1,"name":"Pump"},{"id":2,"name":"Fan"}])"));
    r.ValuesProduced = false;
    text->fire();
    EXPECT_TRUE(r.ValuesProduced);
    EXPECT_EQ(valueOf("Greeting"), "Level is 42");
    EXPECT_EQ(valueOf("Tbl001002"), "Pump");
    EXPECT_EQ(valueOf("Tbl002001"), "2");
    EXPECT_EQ(r.CurrentValues.count(), r.PreviousValues.count());

    coil->fire();
    EXPECT_EQ(valueOf("Running"), "1");
    EXPECT_EQ(valueOf("High"), "1");

    r.store(r.indexOf(QStringLiteral("Mode")), QStringLiteral("STOP"));
    r.store(r.indexOf(QStringLiteral("Tank")), QStringLiteral("12.5"));
    coil->fire();
    text->fire();
    EXPECT_EQ(valueOf("Running"), "0");
    EXPECT_EQ(valueOf("High"), "0");
    EXPECT_EQ(valueOf("Greeting"), "Level is 12.5");
    EXPECT_EQ(endedWith, -1);
}

} // namespace
} // namespace qr::test
