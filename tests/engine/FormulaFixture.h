#pragma once
// A parser bound to a small table of variables (names as the parser passes
// them, that is upper case), and the outcome of parsing and evaluating one
// formula: its value, or where it failed with which class and message.
#include "engine/CLineParser.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

namespace qr::test {

struct Outcome {
    char stage = 0;     // 0: evaluated, 'P': Parse raised, 'E': Evaluate raised
    QString value;      // the result, or the error class
    QString message;    // the error message
};

class FormulaTest : public ::testing::Test {
protected:
    FormulaTest()
    {
        parser.OnFindVar = [this](const QString& name) {
            asked << name;
            return vars.contains(name);
        };
        parser.OnVarValue = [this](const QString& name, QString& value) { value = vars.value(name); };
    }

    Outcome run(const QString& formula)
    {
        Outcome o;
        try {
            parser.Parse(formula);
        } catch (const AppException& e) {
            return {'P', e.className(), e.message()};
        }
        try {
            o.value = parser.Evaluate();
        } catch (const AppException& e) {
            return {'E', e.className(), e.message()};
        }
        return o;
    }

    struct ValueCase {
        const char* formula;
        const char* result;
    };
    void expectValues(std::initializer_list<ValueCase> cases)
    {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(c.formula);
            const Outcome o = run(QString::fromUtf8(c.formula));
            EXPECT_EQ(o.stage, 0) << o.value.toStdString() << ": " << o.message.toStdString();
            EXPECT_EQ(o.value, QString::fromUtf8(c.result));
        }
    }

    struct ErrorCase {
        const char* formula;
        char stage;
        const char* errorClass;
        const char* message; // nullptr: any message
    };
    void expectErrors(std::initializer_list<ErrorCase> cases)
    {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.formula);
            const Outcome o = run(QString::fromUtf8(c.formula));
            EXPECT_EQ(o.stage, c.stage) << "value: " << o.value.toStdString();
            EXPECT_EQ(o.value, QString::fromUtf8(c.errorClass));
            if (c.message) EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        }
    }

    TLineParser parser;
    QHash<QString, QString> vars;
    QStringList asked;
};

} // namespace qr::test
