// The value-entry dialogs on their own: each dialog's limits and refusals as
// one table, the keypad's keys, and the keypad dialog keeping the value as
// the variable's default. No device is needed: a register dialog whose value
// passes its checks tries the device write, which without a device link ends
// in the write-failed box, so that box shows that a write was attempted.
#include "WritesFixture.h"
#include "dashboard/WriteDialogs.h"
#include "editor/variables/VariableRepository.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

// Adds two helpers on the shared fixture database: one inserts a program variable with given
// limits, the other reads back its stored default.
class WriteDialogsTest : public WritesFixture {
protected:
    // Inserts a TagVariable row with a default of '0'. It asserts inside a void helper, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test when the insert fails.
    void limits(const QString& name, int min, int max)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, MinValue, MaxValue, DefaultData) "
                                 "VALUES (?, 'Program Variables', ?, ?, '0')"));
        q.addBindValue(name);
        q.addBindValue(min);
        q.addBindValue(max);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QString defaultOf(const QString& name)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT DefaultData FROM TagVariable WHERE Notes = ?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
};

// Each case inserts its own variable and then enters the same text in the register dialog and in
// the keypad dialog, so the two dialogs' rules can be compared row by row.
TEST_F(WriteDialogsTest, EntriesAreCheckedAgainstTheLimitsInBothDialogs)
{
    struct Case {
        const char* what;
        int min, max;
        const char* entry;
        // what each dialog says: empty = accepted ("-" = nothing at all)
        const char* register29;
        const char* keypad16;
    } cases[] = {
        {"the maximum itself", 0, 100, "100", "", ""},
        {"above the maximum", 0, 100, "100.5", "Minimum Value = 0\r\nMaximum Value = 100", "Min : 0\r\nMax : 100"},
        {"no limits", 0, 0, "-5000", "", ""},
        {"only both 0 turn the check off", -10, 0, "5", "Minimum Value = -10\r\nMaximum Value = 0",
         "Min : -10\r\nMax : 0"},
        {"the minimum itself", -10, 0, "-10", "", ""},
        {"blanks", 0, 100, "  ", "Value is null", "Value is null"},
        {"empty", 0, 100, "", "-", "Value is null"},
        {"not a number, with limits", 0, 100, "1x", "Minimum Value = 0\r\nMaximum Value = 100", "Min : 0\r\nMax : 100"},
        {"a lone minus, no limits", 0, 0, "-", "Value is null", "Value is null"},
        {"a second point, no limits", 0, 0, "1.2.3", "Value is null", "Value is null"},
    };
    // The counter gives each case a fresh name (V1, V2, …), so each case reads its own limits row
    // rather than an earlier case's.
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("V%1").arg(++n);
        ASSERT_NO_FATAL_FAILURE(limits(name, c.min, c.max));
        const QString entry = QString::fromUtf8(c.entry);

        // Clearing the shown messages first makes showed() see only what this dialog said.
        dialogs->shown.clear();
        TForm29 reg(writes, db, name);
        reg.VariableName = name;
        reg.WriteButton->setEnabled(true); // as for a variable with an items row
        reg.eNew->setText(entry);
        reg.writeClicked();
        const QString said29 = QString::fromUtf8(c.register29);
        // An accepted register entry is seen through the write-failed box, because the attempted
        // device write fails without a device link.
        if (said29.isEmpty()) {
            EXPECT_TRUE(dialogs->showed(WritePaths::DeviceWriteFailedText)) << c.what << ": the write was tried";
            EXPECT_EQ(reg.result(), QDialog::Accepted) << c.what;
        } else {
            EXPECT_FALSE(dialogs->showed(WritePaths::DeviceWriteFailedText)) << c.what << ": nothing written";
            // With a refused entry the dialog is never accepted, so its result stays 0.
            EXPECT_EQ(reg.result(), 0) << c.what << ": the dialog stays open";
            // "-" marks the register dialog's silent refusal: an empty entry is refused but shows
            // no message at all.
            if (said29 == QLatin1String("-")) EXPECT_TRUE(dialogs->shown.empty()) << c.what;
            else EXPECT_TRUE(dialogs->showed(said29)) << c.what;
        }

        dialogs->shown.clear();
        // The keypad dialog is built without the write paths, so an accepted entry shows nothing.
        // A refused one shows a limits or null message; for example, "100.5" against 0..100 shows
        // "Min : 0\r\nMax : 100".
        TForm16 pad(db);
        pad.VariableName = name;
        pad.eNew->setText(entry);
        pad.writeClicked();
        const QString said16 = QString::fromUtf8(c.keypad16);
        EXPECT_EQ(pad.result(), said16.isEmpty() ? QDialog::Accepted : 0) << c.what;
        if (!said16.isEmpty()) EXPECT_TRUE(dialogs->showed(said16)) << c.what;
        else EXPECT_TRUE(dialogs->shown.empty()) << c.what;
    }
}

// "Nowhere" has no TagVariable row, and the two dialogs treat that case differently.
TEST_F(WriteDialogsTest, AVariableWithoutDefinition)
{
    TForm29 reg(writes, db, QStringLiteral("Nowhere"));
    reg.VariableName = QStringLiteral("Nowhere");
    reg.WriteButton->setEnabled(true);
    reg.eNew->setText(QStringLiteral("5"));
    reg.writeClicked();
    EXPECT_EQ(reg.result(), QDialog::Rejected) << "the register dialog closes without writing";
    EXPECT_TRUE(dialogs->shown.empty());

    TForm16 pad(db);
    pad.VariableName = QStringLiteral("Nowhere");
    pad.eNew->setText(QStringLiteral("123456"));
    pad.writeClicked();
    EXPECT_EQ(pad.result(), QDialog::Accepted) << "the keypad dialog writes without limits";
}

TEST_F(WriteDialogsTest, KeypadKeysActAtTheCaretAsTyping)
{
    // Indices into pad.keys: 0..8 are the digits, followed by dot, zero, delete and minus.
    enum { Dot = 9, Zero = 10, Delete = 11, Minus = 12 };
    struct Case {
        const char* start;
        std::vector<int> keys; // 0..8 are the digits 1..9
        const char* result;
    } cases[] = {
        {"", {0, 1, Dot, 4}, "12.5"},
        {"", {Minus}, "-"},
        {"-3", {Minus}, "-3"},
        {"12.5", {Minus}, "-12.5"},
        {"120", {Delete}, "12"},
        {"1.", {Dot}, "1."},
        {"", {Zero, Zero}, "00"},
    };
    for (const Case& c : cases) {
        TForm16 pad(db);
        pad.eNew->setText(QString::fromUtf8(c.start));
        // Moves the caret to the end without selecting anything, so each key inserts after the
        // start text instead of replacing it.
        pad.eNew->end(false);
        // The cases show that minus adds a leading sign ("12.5" becomes "-12.5") but leaves an
        // existing one alone. A second dot is ignored, and delete removes the character before the
        // caret ("120" becomes "12").
        for (int k : c.keys) pad.keys[k]->click();
        EXPECT_EQ(pad.eNew->text(), QString::fromUtf8(c.result)) << c.start;
    }
    TForm16 pad(db);
    // Real key presses are filtered: the letters are dropped while the digit and the space are
    // kept.
    QTest::keyClicks(pad.eNew, QStringLiteral("a1 b"));
    EXPECT_EQ(pad.eNew->text(), QStringLiteral("1 ")) << "letters are never typed in";
}

TEST_F(WriteDialogsTest, KeypadDialogKeepsAValidEntryAsTheDefault)
{
    ASSERT_NO_FATAL_FAILURE(limits(QStringLiteral("Speed"), 0, 100));
    // The dashboard item row tied to 'Speed' holds its own copy of the default, which the loop
    // checks next to the variable's.
    sql(QStringLiteral("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DefaultData) VALUES (1, 7, 'ItemTagData7', 'Speed', '0')"));
    // the default goes through the variable post, so the dashboard item shows it too
    VariableRepository variables(TestConnection, {});
    // "150" is above the maximum of 100, so both stored defaults stay "0". "42" is within the
    // limits and is kept in both tables.
    for (const auto& [entry, kept] : {std::pair{"150", "0"}, std::pair{"42", "42"}}) {
        TForm16 pad(db);
        pad.saveDefault = [&](const QString& name, const QString& value) { variables.postDefaultValue(name, value); };
        pad.VariableName = QStringLiteral("Speed");
        // Checking the box asks the dialog to keep a valid entry as the variable's default through
        // saveDefault.
        pad.CheckBox1->setChecked(true);
        pad.eNew->setText(QString::fromUtf8(entry));
        pad.writeClicked();
        EXPECT_EQ(defaultOf(QStringLiteral("Speed")), QString::fromUtf8(kept)) << entry;
        QSqlQuery item(db);
        ASSERT_TRUE(item.exec(QStringLiteral("SELECT DefaultData FROM TagItem WHERE ID = 7")) && item.next());
        EXPECT_EQ(item.value(0).toString(), QString::fromUtf8(kept)) << entry;
    }
    TForm16 pad(db);
    // A new dialog starts unchecked even though the loop's dialogs were checked.
    EXPECT_FALSE(pad.CheckBox1->isChecked()) << "clear when the dialog opens";
    EXPECT_EQ(pad.windowTitle(), QStringLiteral("Edit Data Holding Register"));
    EXPECT_EQ(pad.size(), QSize(378, 352));
    TForm29 reg(writes, db, {});
    EXPECT_EQ(reg.size(), QSize(417, 321));
}

} // namespace
} // namespace qr::test
