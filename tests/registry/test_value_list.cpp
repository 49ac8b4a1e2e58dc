#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "registry/CaselessName.h"
#include "registry/ValueList.h"

#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

using namespace qr;

TEST(ValueList, LookupFindsFirstEntryIgnoringCase)
{
    ValueList l;
    l.append("Temp=1");
    l.append("TEMP=2");
    l.append("NoSeparator");
    l.append("A=x=y");
    EXPECT_EQ(l.indexOfName("temp"), 0);
    EXPECT_EQ(l.indexOfName("TEMP"), 0);
    EXPECT_EQ(l.indexOfName("NoSeparator"), -1) << "an entry without '=' never matches";
    EXPECT_EQ(l.indexOfName("missing"), -1);
    EXPECT_EQ(l.valueAt(3), "x=y");
    EXPECT_EQ(l.nameAt(3), "A");
    EXPECT_EQ(l.valueAt(2), "");
}

TEST(ValueList, IndexErrorsAndNegativeIndexes)
{
    ValueList l;
    l.append("A=1");
    EXPECT_EQ(l.valueAt(-1), "");
    EXPECT_EQ(l.nameAt(-1), "");
    try {
        l.valueAt(1);
        FAIL() << "expected the list index error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (1)");
    }
    EXPECT_THROW(l.setValue(5, "x"), AppException);
}

TEST(ValueList, IndexFollowsRenamesAndSeparatorChanges)
{
    ValueList l;
    l.append("Dup=1");    // 0
    l.append("Other=2");  // 1
    l.append("dup=3");    // 2
    l.setText(0, "Renamed=1");
    EXPECT_EQ(l.indexOfName("dup"), 2) << "the next entry of the old name becomes the first";
    EXPECT_EQ(l.indexOfName("renamed"), 0);
    l.setText(1, "Dup=9");
    EXPECT_EQ(l.indexOfName("DUP"), 1);
    l.append("Late");
    EXPECT_EQ(l.indexOfName("Late"), -1);
    l.setValue(3, "v");
    EXPECT_EQ(l.indexOfName("late"), 3);
    EXPECT_EQ(l.textAt(3), "Late=v");
}

// Many names, some given twice in other cases, renamed at random over and
// over: the index keeps finding, for every name, the first entry that
// holds it, as a scan of the list does. A name taken out of the index must
// leave every other name findable past the gap it leaves.
TEST(ValueList, IndexAgreesWithAScanThroughManyRenames)
{
    constexpr int Names = 3000;
    ValueList l;
    std::vector<QString> names;
    for (int i = 0; i < Names; ++i) names.push_back(QStringLiteral("n%1").arg(i % 2000));
    for (int i = 0; i < Names; ++i) l.append(i % 3 ? names[size_t(i)] : names[size_t(i)].toUpper(), QString::number(i));
    // what a scan of the list finds first, for every name at once
    const auto scan = [&] {
        QHash<QString, int> first;
        for (int i = 0; i < l.count(); ++i)
            if (l.entry(i).hasSeparator && !first.contains(l.entry(i).name.toLower())) first.insert(l.entry(i).name.toLower(), i);
        return first;
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(bound));
    };
    for (int round = 0; round < 20000; ++round) {
        const int i = next(Names);
        // a new name, a name another entry holds, or no name at all
        switch (next(3)) {
        case 0: l.setText(i, QStringLiteral("m%1=x").arg(next(4000))); break;
        case 1: l.setText(i, names[size_t(next(Names))] + QStringLiteral("=y")); break;
        default: l.setText(i, QStringLiteral("m%1").arg(next(4000))); break;
        }
        if (round % 1000 != 999) continue;
        const QHash<QString, int> first = scan();
        for (int n = 0; n < 4000; ++n)
            for (const QString& name : {QStringLiteral("n%1").arg(n), QStringLiteral("M%1").arg(n)})
                ASSERT_EQ(l.indexOfName(name), first.value(name.toLower(), -1)) << name.toStdString() << " after " << round + 1 << " renames";
    }
}

// The layout number moves with every write that can change the entry a name
// finds, and stays while only values change, so a reader may keep positions.
TEST(ValueList, LayoutNumberMovesOnlyWithTheLayout)
{
    ValueList l;
    l.append("A=1");
    l.append("Bare");
    struct Step {
        const char* what;
        std::function<void(ValueList&)> write;
        bool moves;
    };
    const Step steps[] = {
        {"value", [](ValueList& v) { v.setValue(0, "2"); }, false},
        {"same name, other case", [](ValueList& v) { v.setText(0, "a=3"); }, false},
        {"append", [](ValueList& v) { v.append("C", "4"); }, true},
        {"rename", [](ValueList& v) { v.setText(2, "D=4"); }, true},
        {"separator gained", [](ValueList& v) { v.setValue(1, "5"); }, true},
        {"value again", [](ValueList& v) { v.setValue(1, "6"); }, false},
        {"copy", [](ValueList& v) { v = ValueList(v); }, true},
        {"clear", [](ValueList& v) { v.clear(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const quint64 layout = l.layoutGeneration(), generation = l.generation();
        step.write(l);
        EXPECT_NE(l.generation(), generation);
        EXPECT_EQ(l.layoutGeneration() != layout, step.moves);
    }
}

// A write of what an entry already holds (a quiet variable's value on every
// tick) changes nothing, not even the number readers keep; a null text and
// an empty one are different texts.
TEST(ValueList, WritingTheSameTextChangesNothing)
{
    ValueList l;
    l.append(QStringLiteral("A"), QStringLiteral("1"));
    ValueList copy;
    copy.append(QStringLiteral("A"), QString());
    struct Step {
        const char* what;
        std::function<void()> write;
        QString value;
        bool isNull;
        bool changes;
    };
    const Step steps[] = {
        {"same text, other memory", [&] { l.setValue(0, QString::number(1)); }, "1", false, false},
        {"parallel entry", [&] { copy.setEntry(0, l.entry(0)); }, "1", false, true},
        {"parallel entry again", [&] { copy.setEntry(0, l.entry(0)); }, "1", false, false},
        {"empty", [&] { l.setValue(0, QLatin1String("")); }, "", false, true},
        {"null after empty", [&] { l.setValue(0, QString()); }, "", true, true},
        {"null again", [&] { l.setValue(0, QString()); }, "", true, false},
        {"empty after null", [&] { l.setValue(0, QString(QLatin1String(""))); }, "", false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const quint64 before = l.generation() + copy.generation();
        step.write();
        const ValueList& written = std::string_view(step.what).starts_with("parallel") ? copy : l;
        EXPECT_EQ(written.valueAt(0), step.value);
        EXPECT_EQ(written.valueAt(0).isNull(), step.isNull);
        EXPECT_EQ(l.generation() + copy.generation() != before, step.changes);
    }
}

// Lookups ignore letter case exactly as QString::toLower does: full Unicode
// lower-casing, so the matches below are those of toLower, not of a simple
// per-character or ASCII-only rule.
TEST(ValueList, CaselessLookupTable)
{
    const auto s = [](const char16_t* text) { return QString::fromUtf16(text); };
    ValueList l;
    const QStringList names = {
        s(u"Pressure"),        // 0
        s(u"PRESSURE"),        // 1: only the case differs, the first wins
        s(u"Ärger"),           // 2
        s(u"Straße"),          // 3
        s(u"i\u0307stanbul"),  // 4: i with combining dot above
        s(u"ΣΟΦΙΑ"),           // 5
        s(u"\U00010400x"),     // 6: a letter beyond the BMP (Deseret)
        s(u"Long_Variable_Name_With_Many_Units_42"), // 7
        s(u""),                // 8: an empty name
    };
    for (const QString& n : names) l.append(n, QStringLiteral("v"));

    const struct {
        const char16_t* name;
        int index;
    } cases[] = {
        {u"pressure", 0},
        {u"PrEsSuRe", 0},
        {u"pressur", -1},
        {u"pressures", -1},
        {u"ärger", 2},
        {u"ÄRGER", 2},
        {u"Arger", -1},
        {u"straße", 3},
        {u"STRASSE", -1}, // toLower keeps ß; "SS" is no match
        {u"STRAẞE", 3},   // the capital sharp s lowers to ß
        {u"İSTANBUL", 4}, // İ lowers to i and a combining dot
        {u"ISTANBUL", -1},
        {u"σοφια", 5},
        {u"ςοφια", -1},   // the final sigma is a letter of its own
        {u"\U00010428X", 6},
        {u"long_variable_name_with_many_units_42", 7},
        {u"LONG_VARIABLE_NAME_WITH_MANY_UNITS_4", -1},
        {u"", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l.indexOfName(s(c.name)), c.index) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(QString::fromUtf16(c.name).toLower() == (c.index < 0 ? QString("\1") : names[c.index].toLower()),
                  c.index >= 0)
            << "the table itself agrees with toLower: " << QString::fromUtf16(c.name).toStdString();
    }

    // renaming the first of two entries that differ only in case hands the
    // name to the second
    l.setText(0, "Other=1");
    EXPECT_EQ(l.indexOfName("pressure"), 1);
    l.setText(0, "pressure=2");
    EXPECT_EQ(l.indexOfName("PRESSURE"), 0);
}

// Blanks around a name are no part of it, for the value lists and for the
// configuration file's caseless() alike: a row an older version stored as
// "Tank " is found by "Tank" wherever the program looks, and a name of
// blanks only is the empty name. Blanks inside a name are part of it.
TEST(CaselessName, BlanksAroundANameAreNoPartOfItInTheListsAndTheFile)
{
    const auto s = [](const char16_t* text) { return QString::fromUtf16(text); };
    const struct {
        const char16_t* stored;
        const char16_t* looked;
        bool same;
    } cases[] = {
        {u"Tank ", u"Tank", true},       {u" tank\t", u"TANK", true},      {u"\u00A0Ölstand\r\n", u"ölstand ", true},
        {u"   ", u"", true},              {u"Ta nk", u"Tank", false},       {u"Ta nk ", u"ta nk", true},
        {u" Straße", u"STRASSE", false}, {u"x\u2003", u"X", true}, // an em space
    };
    QTemporaryDir dir;
    {
        QSqlDatabase make = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("names-make"));
        make.setDatabaseName(dir.filePath(QStringLiteral("names.db")));
        ASSERT_TRUE(make.open());
        QSqlQuery(make).exec(QStringLiteral("CREATE TABLE t (x)"));
        make.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("names-make"));
    QSqlDatabase db = ConfigDatabase::open(QStringLiteral("names"), dir.filePath(QStringLiteral("names.db")));
    for (const auto& c : cases) {
        const QString stored = s(c.stored), looked = s(c.looked);
        SCOPED_TRACE((stored + QLatin1Char('|') + looked).toStdString());
        EXPECT_EQ(sameName(stored, looked), c.same);
        if (c.same) EXPECT_EQ(caselessHash(stored, 5), caselessHash(looked, 5));
        ValueList l;
        l.append(QStringLiteral("Other"), QStringLiteral("0"));
        l.append(stored, QStringLiteral("v"));
        EXPECT_EQ(l.indexOfName(looked), c.same ? 1 : -1);
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("SELECT caseless(?) = caseless(?)")));
        q.addBindValue(stored);
        q.addBindValue(looked);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toBool(), c.same) << "the file reads the name otherwise";
    }
    db = QSqlDatabase();
    ConfigDatabase::close(QStringLiteral("names"));
}

// Every character lowers as toLower lowers it: the lookup rule matches a
// one-character name with its toLower form and hashes both alike.
TEST(CaselessName, EveryCharacterAgreesWithToLower)
{
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
        if (QChar::isSurrogate(c)) continue;
        const QString one = QString::fromUcs4(&c, 1);
        const QString lower = one.toLower();
        if (!sameName(one, lower) || caselessHash(one, 7) != caselessHash(lower, 7)) {
            ADD_FAILURE() << "U+" << std::hex << uint32_t(c);
            ++wrong;
        }
    }
}

// Texts that are no valid UTF-16 (lone surrogates) still match exactly when
// their toLower forms are equal, wherever the surrogate stands.
TEST(CaselessName, LoneSurrogatesFollowToLower)
{
    const auto u = [](std::initializer_list<char16_t> units) {
        return QString(reinterpret_cast<const QChar*>(std::data(units)), qsizetype(units.size()));
    };
    const QString texts[] = {
        u({u'A', 0xDC00}),        u({u'a', 0xFFFD}),         u({u'a', 0xDC00}),
        u({0xD800}),              u({u'A', 0xD800}),         u({u'a', 0xD800}),
        u({u'A', u'B', u'C', u'D', 0xDC00, u'x', u'y', u'z'}), u({u'a', u'b', u'c', u'd', 0xDC00, u'x', u'y', u'z'}),
        u({0xDC00, u'b', u'c', u'd', u'E'}), u({0xDC00, u'b', u'c', u'd', u'e'}), u({0xD800, 0xDC00}),
        u({0xD801, 0xDC00}),      u({0xD801, 0xDC28}),       u({u'x', 0xD800, u'Y'}),
    };
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            const bool same = a.toLower() == b.toLower();
            const auto which = [&] { return (a + QLatin1Char('|') + b).toUcs4(); };
            EXPECT_EQ(sameName(a, b), same) << ::testing::PrintToString(which());
            if (same) EXPECT_EQ(caselessHash(a, 3), caselessHash(b, 3)) << ::testing::PrintToString(which());
        }
    }
}
