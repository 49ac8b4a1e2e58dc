// The template operations over the registry's current values: raw values,
// "0" for unknown names, the scan that stops at a "{" without "}", values
// inserted as they are, never expanded again; and the variables' definitions
// from the configuration database, which UpdateMES and UpdateQRY
// read through one kept view.
#include "SchemaScript.h"
#include "common/AppException.h"
#include "engine/ListVarView.h"
#include "platform/ConfigDatabase.h"
#include "registry/ValueList.h"
#include "text/TextTemplates.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(TextTemplates, UpdateREQ)
{
    ValueList values;
    values.append(QStringLiteral("Temp=21.456"));
    values.append(QStringLiteral("Note=a=b"));
    values.append(QStringLiteral("Loop={Temp}"));
    values.append(QStringLiteral("TEMP=shadowed"));
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"T={Temp}", "T=21.456"},
        {"T={temp}", "T=21.456"}, // names ignore letter case; the first entry wins
        {"{Unknown}", "0"},
        {"{}", "0"},
        {"a{b", "a{b"},
        {"{Temp} and {Temp", "21.456 and {Temp"},
        {"{Temp}{Temp}", "21.456"
                         "21.456"},
        {"{Note}", "a=b"},
        {"{Loop} {Temp}", "{Temp} 21.456"}, // a value is never expanded
        {"{a{Temp}", "0"},                  // the name is "a{Temp"
        {"x{Temp} {{Temp}", "x21.456 {21.456"},
        {"no placeholders", "no placeholders"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateREQ(QString::fromUtf8(c.text), values).toStdString(), c.expected);
    }
}

// A configuration database with a few variables, and the view over it.
class DefinitionTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, false, &error)) << error.toStdString();
        db = ConfigDatabase::open(connection, path);
        ASSERT_TRUE(schema::runScript(db, QStringLiteral(
            "INSERT INTO TagVariable (Notes, DataDisplay, TagDataFormat) VALUES"
            " ('Temp', 'Float', '0.0'), ('Plain', 'Float', ''), ('Label', 'ASCII Strings', '0.0'),"
            " ('Stamp', 'Function DateTime', '0.0'), ('Day', 'Function Day', '00'),"
            " ('Bad', 'Float', '0.0'), ('Huge', 'Float', '0.0E+0'), ('Tiny', 'Float', '0.00')"), &error))
            << error.toStdString();
        values.append(QStringLiteral("Temp=21.456"));
        values.append(QStringLiteral("Plain=21.5"));
        values.append(QStringLiteral("Label=n/a 7"));
        values.append(QStringLiteral("Stamp=45000.5"));
        values.append(QStringLiteral("Day=5"));
        values.append(QStringLiteral("Bad=n/a"));
        values.append(QStringLiteral("Loose=3.25")); // no definition
        values.append(QStringLiteral("Huge=1E600")); // formula results beyond the double range
        values.append(QStringLiteral("Tiny=-1E-400"));
    }
    void TearDown() override
    {
        db = QSqlDatabase();
        ConfigDatabase::close(connection);
    }

    const QString connection = QStringLiteral("templates");
    QTemporaryDir dir;
    QString path;
    QSqlDatabase db;
    ValueList values;
};

TEST_F(DefinitionTemplates, EachOperationTurnsNamesIntoValuesByItsRule)
{
    ListVarView listVar(connection);
    struct Case {
        const char* text;
        const char* req;
        const char* mes;
        const char* qry;
        const char* csv;
    };
    const Case cases[] = {
        {"T={Plain}", "T=21.5", "T=21.5", "T=21.5", "T=21.5"},             // no mask
        {"T={Temp}", "T=21.456", "T=21.5", "T=21.456", "T=21.456"},       // mask "0.0"
        {"{temp}", "21.456", "21.5", "21.456", "21.456"},                 // both lookups ignore case
        {"{Unknown}", "0", "0", "0", "0"},
        {"{}", "0", "0", "0", "0"},
        {"{Loose}", "3.25", "0", "0", "3.25"},                            // an entry without a definition
        {"{Label}", "n/a 7", "n/a 7", "n/a 7", "n/a 7"},                  // texts are never formatted
        {"{Stamp}", "45000.5", "45000.5", "45000.5", "45000.5"},          // nor date-times
        {"{Day}", "5", "05", "5", "5"},                                   // a day number is
        {"a{b", "a{b", "a{b", "a{b", "a{b"},
        {"{Temp} and {Temp", "21.456 and {Temp", "21.5 and {Temp", "21.456 and {Temp", "21.456 and {Temp"},
        {"{Temp}{Temp}", "21.45621.456", "21.521.5", "21.45621.456", "21.45621.456"},
        {"{Huge} {Tiny}", "1E600 -1E-400", "1.0E+600 0.00", "1E600 -1E-400", "1E600 -1E-400"}, // read as the formula reads them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(UpdateREQ(text, values).toStdString(), c.req);
        EXPECT_EQ(UpdateMES(text, values, listVar.current()).toStdString(), c.mes);
        EXPECT_EQ(UpdateQRY(text, values, listVar.current()).toStdString(), c.qry);
        EXPECT_EQ(UpdateCSV(text, values).toStdString(), c.csv);
    }
    // a value that is no number under a mask raises, and nothing is returned
    try {
        UpdateMES(QStringLiteral("x={Bad}"), values, listVar.current());
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EConvertError");
        EXPECT_EQ(e.message(), "'n/a' is not a valid floating point value");
    }
    EXPECT_EQ(UpdateQRY(QStringLiteral("{Bad}"), values, listVar.current()), "n/a");
    // the rows were read once for all these calls
    EXPECT_EQ(listVar.reads(), 1);
}

TEST_F(DefinitionTemplates, TheViewIsReadAgainOnlyWhenTheDatabaseChanged)
{
    ListVarView listVar(connection);
    values.append(QStringLiteral("Fresh=1.26"));
    EXPECT_EQ(UpdateMES(QStringLiteral("{Fresh}"), values, listVar.current()), "0");
    EXPECT_EQ(UpdateMES(QStringLiteral("{Fresh}"), values, listVar.current()), "0");
    EXPECT_EQ(listVar.reads(), 1);

    // a write through the same connection
    QString error;
    ASSERT_TRUE(schema::runScript(db, QStringLiteral(
        "INSERT INTO TagVariable (Notes, DataDisplay, TagDataFormat) VALUES ('Fresh', 'Float', '0.0')"), &error))
        << error.toStdString();
    EXPECT_EQ(UpdateMES(QStringLiteral("{Fresh}"), values, listVar.current()), "1.3");
    EXPECT_EQ(listVar.reads(), 2);

    // a commit by another connection (the editor, another process)
    {
        QSqlDatabase other = ConfigDatabase::open(QStringLiteral("templates-other"), path);
        ASSERT_TRUE(schema::runScript(other, QStringLiteral(
            "UPDATE TagVariable SET TagDataFormat = '0.000' WHERE Notes = 'Fresh'"), &error)) << error.toStdString();
    }
    ConfigDatabase::close(QStringLiteral("templates-other"));
    EXPECT_EQ(UpdateMES(QStringLiteral("{Fresh}"), values, listVar.current()), "1.260");
    EXPECT_EQ(UpdateMES(QStringLiteral("{Fresh}"), values, listVar.current()), "1.260");
    EXPECT_EQ(listVar.reads(), 3);
}

TEST_F(DefinitionTemplates, ADatabaseErrorReachesTheCaller)
{
    ListVarView listVar(QStringLiteral("no such connection"));
    try {
        UpdateQRY(QStringLiteral("{Temp}"), values, listVar.current());
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
    }
}

} // namespace
} // namespace qr
