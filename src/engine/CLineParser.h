#pragma once
// TLineParser: the evaluator of the formula language in which variable
// sources, scaling formulas, program-variable conditions and event
// conditions are written.
//
// Calling order: set OnFindVar and OnVarValue, Parse the formula (variables
// are replaced by their value texts while the tree is built), then Evaluate,
// which returns the result as a text. A formula is parsed again before every
// evaluation that must see current values.
#include "engine/FormulaText.h"
#include "engine/LineParserErrors.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qr {

// Receives the parameter texts in call order and returns the result text;
// may raise.
using FunctionHandler = std::function<QString(std::span<const QString> params)>;

// One registered function.
struct TPFunction {
    QString Name;        // upper case
    int ParamCount = 0;  // exact number of parameters
    FunctionHandler Handler; // may be empty: calling it raises ENoFuncError
};

// A node of the parse tree: an operator node (Operator set, two children,
// left operand first), a call node (Function set, one child per argument)
// or a leaf (neither set; the result is Value).
struct TParserNode {
    QChar Operator;                       // NUL for leaves and calls
    QString Value;                        // literal of a leaf
    const TPFunction* Function = nullptr; // not owned

private:
    friend class TLineParser;
    int m_firstChild = 0;
    int m_childCount = 0;
};

class TLineParser {
public:
    // Tells whether a name (as written in the normalised formula, or an
    // argument text of a substituted value) is a variable.
    using FindVarEvent = std::function<bool(const QString& name)>;
    // Fills the value text of a variable that OnFindVar accepted.
    using VarValueEvent = std::function<void(const QString& name, QString& value)>;

    // Registers the built-in functions "strcat", "strlen", "strins",
    // "strdel", "strpos", "random" and "abs".
    TLineParser();
    ~TLineParser();
    TLineParser(const TLineParser&) = delete;
    TLineParser& operator=(const TLineParser&) = delete;

    FindVarEvent OnFindVar;
    VarValueEvent OnVarValue;

    // Registers a function under its upper-cased name. Raises
    // EInvalidFunctionNameError when the name is no identifier and
    // EDuplicateFunctionError when it is taken.
    void AddFunction(const QString& name, int paramCount, FunctionHandler handler);
    // Exact (upper-case) name lookup; nullptr when absent.
    const TPFunction* FindFunction(QStringView name) const;
    int FunctionCount() const { return int(m_functions.size()); }
    const TPFunction& FunctionAt(int i) const { return *m_functions[size_t(i)]; }

    // Normalises the text, replaces the variables by their values and builds
    // the tree. Raises EIllegalCharacterError or EBracketError before the
    // previous tree is touched, EInvalidExpressionError while building (the
    // partly built tree then stays).
    void Parse(QStringView text);

    // Value of the tree of the last Parse; the empty text before any Parse.
    // Raises EIncompatibleTypesError, ENumParameterError, ENoFuncError, the
    // conversion error and the arithmetic errors.
    QString Evaluate() const;

    const QString& NormalizedText() const { return m_normalizedText; }
    // Root of the last Parse's tree; nullptr before the first Parse.
    const TParserNode* ParseTree() const { return m_nodeCount > 0 ? &m_nodes[0] : nullptr; }
    std::span<const TParserNode> Children(const TParserNode& node) const
    {
        return {m_nodes.data() + node.m_firstChild, size_t(node.m_childCount)};
    }

private:
    int newNodes(int count);
    void buildNode(QStringView s, int node, int depth);
    void buildLeaf(QStringView s, int node, int depth);
    QString evaluateNode(const TParserNode& node, int depth) const;
    QString callFunction(const TParserNode& node, int depth) const;

    std::vector<std::unique_ptr<TPFunction>> m_functions; // sorted by Name
    // The tree lives in one reused arena: a node's children are contiguous.
    std::vector<TParserNode> m_nodes;
    int m_nodeCount = 0;
    qint64 m_work = 0; // characters the current Parse may still scan
    QString m_normalizedText;
    QString m_scratch;   // the next normalised text, swapped in on success
    QString m_name;      // leaf text handed to the binding events
    formula::Normalizer m_normalizer;
};

} // namespace qr
