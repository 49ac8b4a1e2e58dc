// Functions of the formula language: the built-ins, the argument protocol
// and the registration of further functions.
#include "FormulaFixture.h"

namespace qr::test {
namespace {

// Checks the formula language's built-in functions through the shared formula fixture, where
// expectValues compares each formula's result text and expectErrors compares the raised error's
// class and message. The fixture's variables hold texts chosen to stress how call arguments are
// passed: a value containing ";", an empty value, a quoted text, an unclosed quote and a text
// starting with "-". The registration test adds functions to its own fixture's parser and then
// evaluates calls of them.
class FormulaFunctions : public FormulaTest {
protected:
    FormulaFunctions()
    {
        vars = {{"SEMI", "1;2"}, {"EMPTY", ""}, {"QUOTED", "\"b\""}, {"HALFQUOTE", "\"x"}, {"NEGTEXT", "-abc"}};
    }
};

TEST_F(FormulaFunctions, TextFunctions)
{
    // Positions count from 1: strins at 2 inserts before the second character, while 0 and
    // positions past the end go to the front and the end. strdel with a start outside the text or
    // a zero count leaves the text unchanged. strcat's result keeps its quotes; strins and strdel
    // give bare text.
    expectValues({
        {"strcat(\"ab\";\"cd\")", "\"abcd\""},
        {"STRCAT(\"ab\"; \"c d\")", "\"abc d\""},
        {"strlen(\"abc\")", "3"},
        {"strlen(\"aBc\")", "3"},
        {"strlen(\"\")", "0"},
        {"strpos(\"b\";\"abc\")", "2"},
        {"strpos(QUOTED;\"abc\")", "2"},
        {"strpos(\"z\";\"abc\")", "0"},
        {"strpos(\"\";\"abc\")", "0"},
        {"strins(\"X\";\"abc\";2)", "aXbc"},
        {"strins(\"X\";\"abc\";0)", "Xabc"},
        {"strins(\"X\";\"abc\";9)", "abcX"},
        {"strdel(\"abcdef\";2;3)", "aef"},
        {"strdel(\"abcdef\";5;9)", "abcd"},
        {"strdel(\"abcdef\";0;2)", "abcdef"},
        {"strdel(\"abcdef\";7;1)", "abcdef"},
        {"strdel(\"abcdef\";2;0)", "abcdef"},
        {"strlen(strcat(\"ab\";\"cd\"))", "4"},
        {"strlen(\"a;b\")", "3"}, // a ";" inside quotes separates nothing
    });
    // Positions and counts must be whole numbers written as numbers, so a fraction or a quoted
    // digit raises EConvertError.
    expectErrors({
        {"strins(\"X\";\"abc\";1.5)", 'E', "EConvertError", nullptr},
        {"strdel(\"abc\";\"1\";1)", 'E', "EConvertError", nullptr},
    });
}

TEST_F(FormulaFunctions, Abs)
{
    // abs of a text beginning with "-" just drops the sign, so NEGTEXT gives abc.
    expectValues({{"abs(-5)", "5"}, {"abs(3)", "3"}, {"abs(NEGTEXT)", "abc"}, {"abs(2-7)", "5"}});
    // of an arithmetic result: what the text without its sign gives, in the
    // result and in what is computed from it
    expectValues({
        {"abs(0.1-0.3)", "0.2"},
        {"abs(1/3-1)", "0.666666666666667"},
        {"abs(1/3-1)*3", "2"},
        {"abs(2-5)*3", "9"},
        {"abs(1-1)", "0"},
        {"abs(1E20-3E20)", "2E20"},
        {"abs(-1/7)+1/7", "0.285714285714286"},
        {"abs(0.0001-0.0002)", "0.0001"},
        {"abs(1-3) = 2", "TRUE"},
    });
    // A second argument is a count error, and an abs result is a number rather than a Boolean, so
    // AND rejects it.
    expectErrors({{"abs(2*3;1)", 'E', "ENumParameterError", nullptr}, {"abs(1-3) AND TRUE", 'E', "EIncompatibleTypesError", nullptr}});
}

TEST_F(FormulaFunctions, ArgumentProtocol)
{
    // A bare name counts as a call with no arguments.
    expectErrors({
        {"abs(1;2)", 'E', "ENumParameterError", "Wrong number of parameters"},
        {"strcat(\"ab\")", 'E', "ENumParameterError", "Wrong number of parameters"},
        {"abs()", 'E', "ENumParameterError", "Wrong number of parameters"},
        {"abs", 'E', "ENumParameterError", "Wrong number of parameters"},
        // argument values are joined with ";" and cut again
        {"strlen(SEMI)", 'E', "ENumParameterError", "Wrong number of parameters"},
        {"strlen(EMPTY)", 'E', "ENumParameterError", "Wrong number of parameters"},
        {"strcat(HALFQUOTE;\"y\")", 'E', "ENumParameterError", "Wrong number of parameters"},
    });
    // empty pieces are dropped, so an empty argument may go unnoticed
    expectValues({{"strcat(\"a\";;\"b\")", "\"ab\""}});
}

TEST_F(FormulaFunctions, RandomIsBelowOne)
{
    // The bare name, empty brackets and any letter case all call RANDOM; each result must read as
    // a double in [0, 1).
    for (const char* formula : {"random", "RANDOM()", "Random"}) {
        SCOPED_TRACE(formula);
        for (int i = 0; i < 200; ++i) {
            const Outcome o = run(formula);
            ASSERT_EQ(o.stage, 0);
            bool ok = false;
            const double r = o.value.toDouble(&ok);
            ASSERT_TRUE(ok) << o.value.toStdString();
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, 1.0);
        }
    }
    expectErrors({{"random(1)", 'E', "ENumParameterError", "Wrong number of parameters"}});
}

TEST_F(FormulaFunctions, Registration)
{
    // the built-ins, kept in name order, found by exact upper-case name
    QStringList names;
    // FunctionAt walks the functions in name order.
    for (int i = 0; i < parser.FunctionCount(); ++i) names << parser.FunctionAt(i).Name;
    EXPECT_EQ(names, QStringList({"ABS", "RANDOM", "STRCAT", "STRDEL", "STRINS", "STRLEN", "STRPOS"}));
    EXPECT_EQ(parser.FindFunction(u"ABS")->ParamCount, 1);
    // Lookup compares exactly; lower-case formula text still finds ABS because the parser
    // upper-cases it first.
    EXPECT_EQ(parser.FindFunction(u"abs"), nullptr);

    // A leading digit, an empty name and a "-" are rejected, a name differing from a built-in only
    // in case is a duplicate, and no failed call changes the count of seven.
    EXPECT_THROW(parser.AddFunction("2X", 1, {}), EInvalidFunctionNameError);
    EXPECT_THROW(parser.AddFunction("", 1, {}), EInvalidFunctionNameError);
    EXPECT_THROW(parser.AddFunction("A-B", 1, {}), EInvalidFunctionNameError);
    EXPECT_THROW(parser.AddFunction("Abs", 1, {}), EDuplicateFunctionError);
    EXPECT_EQ(parser.FunctionCount(), 7);

    // Added names are stored upper case, so "_Twice" and "_TWICE" reach the same handler;
    // "_TWICE(2)+1" joins "2" to "22" and then adds 1 to give 23.
    parser.AddFunction("_twice", 1, [](std::span<const QString> p) { return p[0] + p[0]; });
    parser.AddFunction("lowtrue", 0, [](std::span<const QString>) { return QStringLiteral("true"); });
    // A function added without a handler still parses, but calling it raises ENoFuncError.
    parser.AddFunction("NoHandler", 0, {});
    expectValues({
        {"_Twice(4)", "44"},
        {"_TWICE(2)+1", "23"},
        {"LOWTRUE AND TRUE", "TRUE"}, // Booleans are read ignoring case
    });
    expectErrors({{"nohandler", 'E', "ENoFuncError", "No function assigned"}});
}

} // namespace
} // namespace qr::test
