// A parser keeps the trees of the formulas it parsed and reuses them when
// the same text comes again. Whatever the variables hold from one parse to
// the next, the outcome must be the one a parser that never saw the formula
// gives: the same value, or the same error at the same stage.
#include "FormulaFixture.h"
#include "HeapInUse.h"
#include "engine/ParserBinding.h"
#include "engine/RandomSource.h"

#include <random>
#include <set>

namespace qr::test {
namespace {

// Parses and evaluates with the parser's binding as it stands.
Outcome outcomeOf(TLineParser& parser, const QString& formula)
{
    try {
        parser.Parse(formula);
    } catch (const AppException& e) {
        return {'P', e.className(), e.message()};
    }
    try {
        return {0, parser.Evaluate(), QString()};
    } catch (const AppException& e) {
        return {'E', e.className(), e.message()};
    }
}

// Parses with a fresh parser bound to the same variables.
Outcome freshOutcome(const QHash<QString, QString>& vars, const QString& formula)
{
    TLineParser fresh;
    fresh.OnFindVar = [&vars](const QString& name) { return vars.contains(name); };
    fresh.OnVarValue = [&vars](const QString& name, QString& value) { value = vars.value(name); };
    return outcomeOf(fresh, formula);
}

class FormulaReuse : public FormulaTest {};

// Values that keep a leaf a leaf, and values that make it a call, a constant,
// an unknown name, an empty leaf or a broken tree, taken in turns by variables
// that also come and go.
TEST_F(FormulaReuse, ReusedTreesGiveWhatAFreshParseGives)
{
    const char* formulas[] = {
        "A+B", "A*2+C", "ABS(A)", "A=B", "(A>1) AND (B<3)", "STRCAT(A;B)", "A", "NOT A", "((A))", "-A",
        "STRLEN(C)", "A+ABS(B)", "A<B", "C;A", "A B", "2", "",
    };
    const char* values[] = {
        "5", "-3", "0.5", "", "TRUE", "FALSE", "true", "INF", "\"txt\"", "ABS(-4)", "ABS(1+)", "abs(-4)",
        "STRLEN(\"abc\")", "1;2", "ABS", "TRUE(", "NOT(1)", "A", "2 + 3", "(", "\"\"",
    };
    const QString names[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    std::mt19937 random(20261213);
    for (int step = 0; step < 4000; ++step) {
        for (const QString& name : names) {
            const size_t pick = random() % (std::size(values) + 1);
            if (pick == std::size(values)) vars.remove(name);
            else vars[name] = QString::fromUtf8(values[pick]);
        }
        const QString formula = QString::fromUtf8(formulas[random() % std::size(formulas)]);
        const Outcome expected = freshOutcome(vars, formula);
        const Outcome reused = run(formula);
        ASSERT_EQ(reused.stage, expected.stage) << "step " << step << ": " << formula.toStdString();
        ASSERT_EQ(reused.value, expected.value) << "step " << step << ": " << formula.toStdString();
        ASSERT_EQ(reused.message, expected.message) << "step " << step << ": " << formula.toStdString();
    }
}

TEST_F(FormulaReuse, TheBindingIsAskedAsByAFullParse)
{
    vars = {{"A", "1"}, {"B", "2"}};
    run(QStringLiteral("A+B*2"));
    const QStringList first = asked;
    asked.clear();
    vars["A"] = QStringLiteral("7");
    EXPECT_EQ(run(QStringLiteral("A+B*2")).value, "11");
    EXPECT_EQ(asked, first);
}

TEST_F(FormulaReuse, ANewFunctionIsSeenByAFormulaParsedBefore)
{
    EXPECT_EQ(run(QStringLiteral("FOO(2)")).value, "0"); // no such function yet
    parser.AddFunction(QStringLiteral("foo"), 1, [](std::span<const QString> p) { return p[0] + p[0]; });
    EXPECT_EQ(run(QStringLiteral("FOO(2)")).value, "22");
}

// More formulas than are kept, in turns: the least recently used go and come
// back, and every result stays right.
TEST_F(FormulaReuse, MoreFormulasThanAreKept)
{
    vars = {{"A", "3"}};
    const int formulas = TLineParser::kKeptTrees + 100;
    for (int round = 0; round < 3; ++round) {
        vars["A"] = QString::number(round + 1);
        for (int i = 0; i < formulas; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(run(QStringLiteral("A*%1").arg(i)).value, QString::number((round + 1) * i));
            if (i % 7 == 0) ASSERT_EQ(run(QStringLiteral("A+1")).value, QString::number(round + 2));
        }
    }
    // a text too long to keep is parsed every time, still right
    const QString longFormula = QStringLiteral("A") + QStringLiteral("    +    0").repeated(TLineParser::kLongestKeptText / 8);
    EXPECT_EQ(run(longFormula).value, "3");
    vars["A"] = QStringLiteral("4");
    EXPECT_EQ(run(longFormula).value, "4");
}

// Short formulas fill every slot, then long ones come, then short ones
// again: a long text pushes out as many trees as its characters need, and a
// tree reused for a short text keeps no more nodes than it needs.
TEST_F(FormulaReuse, KeptTreesStayWithinTheirBound)
{
    vars = {{"A", "2"}};
    const auto shortText = [](int i) { return QStringLiteral("A*%1").arg(i); };
    const auto longText = [](int i) { return QStringLiteral("A*%1").arg(i) + QStringLiteral("+1").repeated(498); };
    const auto expectBounded = [this](const char* phase) {
        const TLineParser::KeptSize kept = parser.Kept();
        EXPECT_LE(kept.characters, TLineParser::kKeptCharacters) << phase;
        // about a node per character here, and the spare tree besides
        EXPECT_LE(kept.nodeSlots, 2 * (kept.characters + TLineParser::kLongestKeptText)) << phase;
        return kept;
    };
    for (int i = 0; i < TLineParser::kKeptTrees; ++i) ASSERT_EQ(run(shortText(i)).value, QString::number(2 * i));
    EXPECT_EQ(expectBounded("short").trees, TLineParser::kKeptTrees);
    for (int i = 0; i < TLineParser::kKeptTrees; ++i)
        ASSERT_EQ(run(longText(i)).value, QString::number(2 * i + 498));
    // the bound is filled by the long texts, not emptied for them
    EXPECT_GE(expectBounded("long").trees, TLineParser::kKeptCharacters / TLineParser::kLongestKeptText);
    for (int i = 0; i < TLineParser::kKeptTrees; ++i) ASSERT_EQ(run(shortText(i)).value, QString::number(2 * i));
    EXPECT_EQ(expectBounded("short again").trees, TLineParser::kKeptTrees);
}

// A long text and a short new one in turns, 200 times: the long one a
// formula of its own or the value of a variable that gets a new one each
// time, the short one a formula never parsed before (a condition built from
// a value that changes now and then). The kept trees hold no buffer the long
// texts left in their node slots, nor a long value their variable no longer
// has: the heap stays where it was after the first turn.
TEST(FormulaReuseOfLongTexts, KeptTreesHoldNoRoomOfLongTexts)
{
    constexpr qsizetype longLength = 2'000'000;
    constexpr std::size_t allowedGrowth = 32u << 20; // a long text takes 4 MB
    for (const bool longValue : {false, true}) {
        SCOPED_TRACE(longValue ? "a variable's long value" : "a long formula");
        QHash<QString, QString> vars;
        TLineParser parser;
        parser.OnFindVar = [&vars](const QString& name) { return vars.contains(name); };
        parser.OnVarValue = [&vars](const QString& name, QString& value) { value = vars.value(name); };
        std::size_t firstTurn = 0;
        for (int turn = 0; turn < 200; ++turn) {
            const QChar fill(u'a' + turn % 26);
            if (longValue) {
                vars[QStringLiteral("T")] = QLatin1Char('"') + QString(longLength, fill) + QLatin1Char('"');
                ASSERT_GE(outcomeOf(parser, QStringLiteral("T")).value.size(), longLength);
                ASSERT_EQ(outcomeOf(parser, QStringLiteral("T = \"%1\"").arg(turn)).value, "FALSE");
            } else {
                const QString formula = QLatin1Char('"') + QString(longLength, fill) + QLatin1Char('"');
                ASSERT_GE(outcomeOf(parser, formula).value.size(), longLength);
                ASSERT_EQ(outcomeOf(parser, QStringLiteral("%1 + 1").arg(turn)).value, QString::number(turn + 1));
            }
            if (turn == 0) firstTurn = heapInUse();
            ASSERT_LE(heapInUse(), firstTurn + allowedGrowth) << "turn " << turn;
        }
        const TLineParser::KeptSize kept = parser.Kept();
        EXPECT_GE(kept.trees, 200);
        // the last parse's tree may still share the variable's value
        EXPECT_LT(kept.textRoom, (longValue ? longLength : 0) + 64 * TLineParser::kLongestKeptText);
        EXPECT_LE(kept.characters, TLineParser::kKeptCharacters);
    }
}

// A kept tree is first looked for by where its text lies: a text rewritten
// in place, or a view of part of it at the same address, is a new formula.
TEST_F(FormulaReuse, ATextChangedInPlaceIsANewFormula)
{
    vars = {{"A", "3"}};
    QString formula = QStringLiteral("A+1");
    formula.detach();
    const QChar* at = formula.constData();
    EXPECT_EQ(run(formula).value, "4");
    for (const char16_t c : {u'2', u'5', u'2'}) {
        formula[2] = QChar(c);
        ASSERT_EQ(formula.constData(), at);
        EXPECT_EQ(run(formula).value, QString::number(3 + (c - u'0')));
    }
    parser.Parse(QStringView(formula).first(1));
    EXPECT_EQ(parser.Evaluate(), "3");
    formula[0] = u'9';
    parser.Parse(QStringView(formula).first(1));
    EXPECT_EQ(parser.Evaluate(), "9");
}

// A parser bound to a value list reads its kept trees' variables by
// position. Whatever happens to the list between parses - values change,
// entries come, are renamed, gain their "=", the list is emptied and filled
// anew - the outcome is the one a fresh parser asking the list by name gives.
TEST(FormulaReuseOnAList, TreesBoundToAListGiveWhatAFreshParseGives)
{
    const char* formulas[] = {"A+B", "A*2+C", "ABS(A)", "(A>1) AND (B<3)", "STRCAT(A;B)", "A", "C-B", "A+ABS(B)"};
    const char* values[] = {"5", "-3", "0.5", "", "TRUE", "true", "INF", "\"txt\"", "ABS(-4)", "ABS(1+)", "1;2", "B"};
    const char* names[] = {"A", "b", "C", "a", "Other"};
    std::mt19937 random(20261214);
    auto pick = [&](auto& list) { return QString::fromUtf8(list[random() % std::size(list)]); };
    for (const bool registryRule : {true, false}) {
        ValueList list;
        TLineParser parser;
        for (int step = 0; step < 3000; ++step) {
            switch (random() % 8) {
            case 0: list.append(pick(names), pick(values)); break;
            case 1: list.append(pick(names)); break; // no "=": found by no name
            case 2:
                if (list.count() > 0) list.setEntry(int(random() % list.count()), {pick(names), pick(values), true});
                break;
            case 3:
                if (random() % 8 == 0) list.clear();
                break;
            default:
                if (list.count() > 0) list.setValue(int(random() % list.count()), pick(values));
                break;
            }
            const QString formula = pick(formulas);
            TLineParser fresh;
            fresh.OnFindVar = [&list](const QString& name) { return list.indexOfName(name) >= 0; };
            fresh.OnVarValue = [&list, registryRule](const QString& name, QString& value) {
                value = list.valueAt(list.indexOfName(name));
                if (value.isEmpty() && registryRule) value = QStringLiteral("0");
            };
            const Outcome expected = outcomeOf(fresh, formula);
            const RegistryBinding registryBinding(list);
            const ScratchBinding scratchBinding(list);
            if (registryRule) registryBinding.bind(parser);
            else scratchBinding.bind(parser);
            const Outcome reused = outcomeOf(parser, formula);
            ASSERT_EQ(reused.stage, expected.stage) << "step " << step << ": " << formula.toStdString();
            ASSERT_EQ(reused.value, expected.value) << "step " << step << ": " << formula.toStdString();
            ASSERT_EQ(reused.message, expected.message) << "step " << step << ": " << formula.toStdString();
        }
    }
}

// A tree whose leaves kept their texts gives its last result or error again,
// unless it calls a function that may answer differently each time: such a
// function is called on every evaluation.
TEST_F(FormulaReuse, OnlyRepeatableCallsKeepTheirResult)
{
    int calls = 0;
    parser.AddFunction(QStringLiteral("tick"), 1, [&calls](std::span<const QString> p) {
        ++calls;
        return p[0];
    });
    vars = {{"A", "-4"}, {"B", "0"}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run(QStringLiteral("TICK(A)+1")).value, "-3");
        EXPECT_EQ(run(QStringLiteral("ABS(A)*2")).value, "8");
        const Outcome error = run(QStringLiteral("A/B"));
        EXPECT_EQ(error.stage, 'E');
        EXPECT_EQ(error.value, "EZeroDivide");
    }
    EXPECT_EQ(calls, 3);
    vars["A"] = QStringLiteral("6");
    vars["B"] = QStringLiteral("4");
    EXPECT_EQ(run(QStringLiteral("ABS(A)*2")).value, "12");
    EXPECT_EQ(run(QStringLiteral("A/B")).value, "1.5");

    RandomSource::instance().seed(7);
    std::set<QString> draws;
    for (int k = 0; k < 5; ++k) draws.insert(run(QStringLiteral("RANDOM+A")).value);
    EXPECT_GT(draws.size(), 1u);
}

} // namespace
} // namespace qr::test
