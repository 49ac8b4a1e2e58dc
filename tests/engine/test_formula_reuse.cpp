// A parser keeps the trees of the formulas it parsed and reuses them when
// the same text comes again. Whatever the variables hold from one parse to
// the next, the outcome must be the one a parser that never saw the formula
// gives: the same value, or the same error at the same stage.
#include "FormulaFixture.h"

#include <random>

namespace qr::test {
namespace {

// Parses with a fresh parser bound to the same variables.
Outcome freshOutcome(const QHash<QString, QString>& vars, const QString& formula)
{
    TLineParser fresh;
    fresh.OnFindVar = [&vars](const QString& name) { return vars.contains(name); };
    fresh.OnVarValue = [&vars](const QString& name, QString& value) { value = vars.value(name); };
    try {
        fresh.Parse(formula);
    } catch (const AppException& e) {
        return {'P', e.className(), e.message()};
    }
    try {
        return {0, fresh.Evaluate(), QString()};
    } catch (const AppException& e) {
        return {'E', e.className(), e.message()};
    }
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

} // namespace
} // namespace qr::test
