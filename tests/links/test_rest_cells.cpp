// Value classes, names and thresholds of REST grid cells.
#include "links/rest/ColumnThresholds.h"
#include "links/rest/RestCellText.h"
#include "text/DayCount.h"

#include <gtest/gtest.h>

using namespace qr;
using namespace qr::rest;

namespace {
// Handed to tableCell and plainCell as the current moment against which times in the values are
// read.
const double Now = 46369.5; // 2026-12-13 12:00
}

// resultFieldName joins "TA", the id, "_" and the column. cellVariableName pads the row and the
// column to three digits each after the prefix; 1000 keeps all four digits, and an empty prefix
// leaves the digits alone.
TEST(RestCells, Names)
{
    EXPECT_EQ(resultFieldName(12, 0), QStringLiteral("TA12_0"));
    EXPECT_EQ(cellVariableName(QStringLiteral("T"), 1, 1), QStringLiteral("T001001"));
    EXPECT_EQ(cellVariableName(QStringLiteral("T"), 12, 3), QStringLiteral("T012003"));
    EXPECT_EQ(cellVariableName(QString(), 1000, 2), QStringLiteral("1000002"));
}

// tableCell gives field, the text shown through the format, and cell, the stored text. "0.00"
// shows 3.14 while the cell keeps 3.14159, and a non-number ignores the format. Quotes are
// stripped. An ISO time with "T" and "Z" becomes "2024-03-05 14:07:09", and "hh:nn" shows 14:07. A
// midnight time is stored as the date alone.
TEST(RestCells, TableModeValues)
{
    struct Case {
        QString value, format, field, cell;
    } cases[] = {
        {QStringLiteral("21.5"), {}, QStringLiteral("21.5"), QStringLiteral("21.5")},
        {QStringLiteral("3.14159"), QStringLiteral("0.00"), QStringLiteral("3.14"), QStringLiteral("3.14159")},
        {QStringLiteral("abc"), QStringLiteral("0.00"), QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("\"pump\""), {}, QStringLiteral("pump"), QStringLiteral("pump")},
        {QStringLiteral("\"2024-03-05T14:07:09Z\""), QStringLiteral("hh:nn"), QStringLiteral("14:07"), QStringLiteral("2024-03-05 14:07:09")},
        {QStringLiteral("\"2024-03-05T14:07:09Z\""), {}, QStringLiteral("2024-03-05 14:07:09"), QStringLiteral("2024-03-05 14:07:09")},
        {QStringLiteral("\"2024-03-05 00:00:00\""), {}, QStringLiteral("2024-03-05 00:00:00"), QStringLiteral("2024-03-05")},
        // A text with a "T" and a ":" that is no time stays the text.
        {QStringLiteral("\"Total: 5\""), {}, QStringLiteral("Total: 5"), QStringLiteral("Total: 5")},
        {QStringLiteral("12:3x"), {}, QStringLiteral("12:3x"), QStringLiteral("12:3x")},
        {QStringLiteral("true"), {}, QStringLiteral("true"), QStringLiteral("true")},
    };
    for (const Case& c : cases) {
        const TableCell t = tableCell(c.value, c.format, Now);
        EXPECT_EQ(t.field, c.field) << c.value.toStdString();
        EXPECT_EQ(t.cell, c.cell) << c.value.toStdString();
    }
}

// 23.7 returns as 23.7000007629395, the nearest single-precision value, while 21.5 and 1.5 are
// exact. true in any case gives 1, null, false and NAN give 0, and texts that are not numbers stay
// as they are.
TEST(RestCells, ChartAndVariableModeValues)
{
    struct Case {
        QString value, cell;
    } cases[] = {
        {QStringLiteral("21.5"), QStringLiteral("21.5")},
        {QStringLiteral("23.7"), QStringLiteral("23.7000007629395")},
        {QStringLiteral("1.5"), QStringLiteral("1.5")},
        {QStringLiteral("true"), QStringLiteral("1")},
        {QStringLiteral("TRUE"), QStringLiteral("1")},
        {QStringLiteral("null"), QStringLiteral("0")},
        {QStringLiteral("false"), QStringLiteral("0")},
        {QStringLiteral("NAN"), QStringLiteral("0")},
        {QStringLiteral("1-2"), QStringLiteral("1-2")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("\"x\""), QStringLiteral("x")},
        {QStringLiteral("\"2024-03-05T14:07:09Z\""), QStringLiteral("2024-03-05 14:07:09")},
        {QStringLiteral("2024-03-05 14:07"), QStringLiteral("2024-03-05 14:07")},
    };
    for (const Case& c : cases) EXPECT_EQ(plainCell(c.value, Now), c.cell) << c.value.toStdString();
}

TEST(RestCells, ThresholdListsKeepOneIndexPerField)
{
    ThresholdLists l;
    // Each threshold is min value, min fill, min font, max value, max fill and max font, as the
    // accessors below read back.
    setThreshold(l, QStringLiteral("TA7_1"), {QStringLiteral("10"), 255, 0, QStringLiteral("80"), 65280, 16777215});
    setThreshold(l, QStringLiteral("TA7_2"), {QString(), 1, 2, QStringLiteral("5"), 3, 4});
    // Setting TA7_1 again replaces its entry in place, so every list keeps two entries and index 0
    // now holds "12".
    setThreshold(l, QStringLiteral("TA7_1"), {QStringLiteral("12"), 255, 0, QStringLiteral("80"), 65280, 16777215});
    for (const ValueList& list : l) EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(IsiMinConVal(l, 0), QStringLiteral("12"));
    EXPECT_EQ(IsiMinConCol(l, 0), QStringLiteral("255"));
    EXPECT_EQ(IsiMaxConFCol(l, 0), QStringLiteral("16777215"));
    EXPECT_EQ(IsiMaxConVal(l, 1), QStringLiteral("5"));
    // An index of -1 reads as an empty text.
    EXPECT_EQ(IsiMinConVal(l, -1), QString());
}

// Below the min (9.5 under 10) a cell takes the min fill and font, and equal to it takes none.
// Above the max (80.1 over 80) it takes the max colours. When min 50 exceeds max 40, 45 is both
// and gets the max colours. Record 2 without a threshold hit takes the fill passed in, a focused
// cell takes no colours, and non-numbers and unknown fields take none.
TEST(RestCells, CellColours)
{
    ThresholdLists l;
    setThreshold(l, QStringLiteral("TA7_1"), {QStringLiteral("10"), 255, 1, QString(), 0, 0});
    setThreshold(l, QStringLiteral("TA7_2"), {QString(), 0, 0, QStringLiteral("80"), 65280, 2});
    setThreshold(l, QStringLiteral("TA7_3"), {QStringLiteral("50"), 255, 1, QStringLiteral("40"), 65280, 2}); // inverted
    const qint64 even = 0xEEEEEE;
    struct Case {
        const char* field;
        const char* text;
        int record;
        bool focused;
        std::optional<qint64> fill, font;
    } cases[] = {
        {"TA7_1", "9.5", 1, false, 255, 1},
        {"TA7_1", "10", 1, false, std::nullopt, std::nullopt},
        {"TA7_1", "10", 2, false, even, std::nullopt},
        {"TA7_1", "9.5", 2, true, std::nullopt, std::nullopt},
        {"TA7_2", "80.1", 1, false, 65280, 2},
        {"TA7_2", "80", 1, false, std::nullopt, std::nullopt},
        {"TA7_3", "45", 1, false, 65280, 2},
        {"TA7_1", "n/a", 1, false, std::nullopt, std::nullopt},
        {"TA7_9", "1", 1, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const CellColours got = cellColours(l, QLatin1String(c.field), QLatin1String(c.text), c.record, c.focused, even);
        EXPECT_EQ(got.fill, c.fill) << c.field << " " << c.text;
        EXPECT_EQ(got.font, c.font) << c.field << " " << c.text;
    }
}
