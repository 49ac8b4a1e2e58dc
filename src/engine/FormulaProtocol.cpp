#include "engine/FormulaProtocol.h"

#include "engine/FormulaValue.h"
#include "engine/CLineParser.h"
#include "engine/ParserBinding.h"

#include <exception>

namespace qr {

namespace {

// Parses again with every variable the binding knows read as "0". Values are
// substituted only at leaves and a "0" leaf can break nothing, so a formula
// that parses this way owes its earlier failure to a substituted value.
bool parsesWithNeutralValues(TLineParser& parser, QStringView formula)
{
    if (!parser.OnFindVar) return false;
    TLineParser::VarValueEvent actual = std::move(parser.OnVarValue);
    parser.OnVarValue = [](const QString&, QString& value) { value = QStringLiteral("0"); };
    bool parsed = true;
    try {
        parser.Parse(formula);
    } catch (const ELineParserError&) {
        parsed = false;
    }
    parser.OnVarValue = std::move(actual);
    return parsed;
}

// Binds a parser for the length of one Parse and leaves it unbound, so that
// no parser keeps events that refer to a binding that has gone.
class ScopedBinding {
public:
    template <class Binding>
    ScopedBinding(TLineParser& parser, const Binding& binding) : m_parser(parser)
    {
        binding.bind(parser);
    }
    ~ScopedBinding()
    {
        m_parser.OnFindVar = nullptr;
        m_parser.OnVarValue = nullptr;
    }
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

private:
    TLineParser& m_parser;
};

} // namespace

void parseFormula(TLineParser& parser, QStringView formula)
{
    try {
        parser.Parse(formula);
    } catch (const EInvalidExpressionError& e) {
        // The character and bracket checks read only the formula text; only
        // the tree can meet a substituted value.
        if (!parsesWithNeutralValues(parser, formula)) throw;
        throw SubstitutedValueError(e.className(), e.message());
    }
}

QString evaluateOr(const TLineParser& parser, const QString& fallback)
{
    try {
        return parser.Evaluate();
    } catch (const std::exception&) {
        return fallback;
    }
}

QString evaluateFormula(TLineParser& parser, const ValueList& currentValues, QStringView formula,
                        const QString& fallback)
{
    const RegistryBinding binding(currentValues);
    {
        const ScopedBinding bound(parser, binding);
        parseFormula(parser, formula);
    }
    return evaluateOr(parser, fallback);
}

QString evaluateScaling(TLineParser& parser, ValueList& dataNew, const QString& name, const QString& rawValue,
                        const QString& formula, ScalingParseErrors parseErrors)
{
    placeScratchEntry(dataNew, name, rawValue);
    const ScratchBinding binding(dataNew);
    try {
        const ScopedBinding bound(parser, binding);
        parseFormula(parser, formula);
    } catch (const ELineParserError&) {
        if (parseErrors == ScalingParseErrors::Raise) throw;
        return formula::zeroText();
    }
    return evaluateOr(parser, formula::zeroText());
}

} // namespace qr
