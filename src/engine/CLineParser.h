#pragma once
// TLineParser: the evaluator of the formula language in which variable
// sources, scaling formulas, program-variable conditions and event
// conditions are written.
//
// Calling order: set OnFindVar and OnVarValue, Parse the formula (variables
// are replaced by their value texts while the tree is built), then Evaluate,
// which returns the result as a text. A formula is parsed again before every
// evaluation that must see current values.
//
// The same few formulas are parsed on every tick, so the parser keeps the
// trees of recent formula texts. Parsing a text again asks the binding about
// the same leaves in the same order as a full parse would; when every answer
// leaves the tree's shape as it was (a variable is still a variable and its
// value is a plain leaf, a non-variable is still none), the new values are
// put into the kept tree's leaves and nothing is parsed. Any other answer
// parses the text in full, so the tree and the errors are those a full
// parse gives.
//
// Bound to a value list (ListBinding.h), a kept tree remembers where each of
// its variables stands in the list and reads the values there, without
// asking for the names again, until the list's layout changes; then the
// names are looked up once more. A kept tree whose leaves all kept their
// texts, and that calls no function whose result may differ from one call to
// the next ("random", or any function added later), gives the result (or
// the error) of its last evaluation without evaluating again.
#include "engine/FormulaOperand.h"
#include "engine/FormulaText.h"
#include "engine/LineParserErrors.h"

#include <QString>
#include <QStringView>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace qr {

class ListBinding;
class ValueList;

// Receives the parameter texts in call order and returns the result text;
// may raise.
using FunctionHandler = std::function<QString(std::span<const QString> params)>;

// One registered function.
struct TPFunction {
    QString Name;        // upper case
    int ParamCount = 0;  // exact number of parameters
    FunctionHandler Handler; // may be empty: calling it raises ENoFuncError
    // The same parameters always give the same result or error (no clock,
    // no random number, nothing outside), so a tree calling it may keep its
    // last result.
    bool Repeatable = false;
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
    formula::LeafReading m_reading; // of Value; reset whenever Value changes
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

    // Registers a function under its upper-cased name (which forgets the kept
    // trees, since a name may now mean a call). Raises
    // EInvalidFunctionNameError when the name is no identifier and
    // EDuplicateFunctionError when it is taken. `repeatable`: see TPFunction.
    void AddFunction(const QString& name, int paramCount, FunctionHandler handler, bool repeatable = false);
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

    const QString& NormalizedText() const { return m_current->normalized; }
    std::span<const TParserNode> Children(const TParserNode& node) const
    {
        return {m_current->nodes.data() + node.m_firstChild, size_t(node.m_childCount)};
    }

    // Formula texts whose trees are kept at most (a program timer walks
    // thousands of formulas in turn, so it keeps them all), the characters
    // the kept trees hold at most (see KeptSize), and the longest text kept.
    // A variable's value or a result longer than the longest text is held
    // only while its tree is the last one parsed.
    static constexpr int kKeptTrees = 16384;
    static constexpr qsizetype kKeptCharacters = qsizetype(1) << 20;
    static constexpr qsizetype kLongestKeptText = 1024;

    // What the parser holds: the trees kept; the characters they hold (their
    // texts, and the room of the variables' values and of the results they
    // keep; their own copies of pieces of the text are cut to size, so they
    // are bounded by it); the node slots allocated in all its trees (kept,
    // spare and free); and the room of every text buffer in all its trees,
    // whatever holds it.
    struct KeptSize {
        int trees = 0;
        qsizetype characters = 0;
        qsizetype nodeSlots = 0;
        qsizetype textRoom = 0;
    };
    KeptSize Kept() const;

private:
    // A tree in one reused arena (a node's children are contiguous), with
    // the leaves at which the binding was asked, in the order it was asked.
    struct Tree {
        struct Leaf {
            int node;
            QString name;
            bool isVariable;
            int slot = -1; // the variable's position in the bound list
        };
        enum class Memo { None, Value, Error };
        std::vector<TParserNode> nodes;
        int nodeCount = 0;
        QString normalized;
        std::vector<Leaf> leaves;
        bool bound = false;  // parsed with OnFindVar set
        QString text;        // the formula text it was parsed from
        size_t textHash = 0;
        bool kept = false;   // found by its text
        bool recentlyUsed = false;
        // The list the slots were found in, by which rule, at which layout.
        const ValueList* slotList = nullptr;
        bool slotEmptyReadsZero = false;
        quint64 slotLayout = 0;
        // Calls no function that is not Repeatable: the last result stands
        // while every leaf keeps its text.
        bool repeatable = true;
        mutable Memo memo = Memo::None;
        mutable QString result;
        mutable std::exception_ptr error;
        qsizetype held = 0; // characters counted in m_keptCharacters while kept
    };

    Tree* keptTree(QStringView text, size_t hash, int& index);
    size_t addressSlot(QStringView text) const;
    const ListBinding* listBinding() const;
    bool refreshLeaves(Tree& tree);
    bool refreshLeaf(Tree& tree, const Tree::Leaf& leaf, const QString& value);
    int keep(QStringView text, size_t hash); // gives the tree's index in m_kept
    int leastRecentlyUsed();
    void release(int at); // the tree is no longer kept; its slot is free
    static qsizetype heldBy(const Tree& tree);
    // The tree is no longer the last one parsed: what it holds is counted
    // again, and kept trees other than `stays` go while the count is above
    // the bound.
    void leave(Tree& tree, const Tree* stays);
    // Kept trees other than `stays` go, the least recently used first, until
    // `more` characters fit within the bound.
    void fitKeptCharacters(qsizetype more, const Tree* stays);
    void forgetKeptTrees();

    int newNodes(int count);
    void buildNode(QStringView s, int node, int depth);
    void buildLeaf(QStringView s, int node, int depth);
    formula::Operand evaluateNode(const TParserNode& node, int depth) const;
    formula::Operand callFunction(const TParserNode& node, int depth) const;

    std::vector<std::unique_ptr<TPFunction>> m_functions; // sorted by Name
    const TPFunction* m_abs = nullptr; // the built-in abs
    std::unique_ptr<Tree> m_spare;  // where the next full parse builds
    Tree* m_current = nullptr;      // the last Parse's tree (m_spare or a kept one)
    std::vector<std::unique_ptr<Tree>> m_kept;
    std::vector<int> m_free; // indexes in m_kept of trees no longer kept
    std::unordered_map<size_t, int> m_keptByHash; // text hash to index in m_kept
    static constexpr int kMaxAddressBits = 16;
    int m_addressBits = 10;
    // By text address and length, two indexes in m_kept of the trees last
    // found there (-1 none); allocated at the first Parse, and anew (empty)
    // as the kept trees grow.
    std::vector<int> m_byAddress;
    int m_clockHand = 0;            // next candidate when a kept tree must go
    qsizetype m_keptCharacters = 0; // held by the kept trees (heldBy)
    int m_keptTrees = 0;
    const ListBinding* m_list = nullptr; // the list binding of the current full parse
    bool m_keepable = false;        // the tree being built may be kept
    qint64 m_budget = 0;            // characters the current Parse may still scan
    qint64 m_credit = 0;            // of which granted for substituted values
    QString m_scratch;   // the next normalised text, swapped in on success
    QString m_name;      // leaf text handed to the binding events
    formula::Normalizer m_normalizer;
};

} // namespace qr
