#include "engine/CLineParser.h"

#include "engine/BuiltinFunctions.h"
#include "engine/FormulaOperators.h"

#include <QVarLengthArray>
#include <algorithm>

namespace qr {

namespace {

// Bounds that keep a hostile or self-referring substituted value (a variable
// whose value calls a function on that same variable) from exhausting the
// stack or the memory; no sensible formula comes near them.
constexpr int kMaxDepth = 1000;
constexpr int kMaxNodes = 100000;
// Every (sub)expression is scanned again at each level of nesting, so a long
// value nested deeply (a megabyte of ABS(ABS(...)) from a device or a broker)
// would cost its length times its depth. The texts a parse may scan in all
// are bounded by a multiple of what it was given, which keeps it linear in
// the length of the formula and its values.
constexpr qint64 kWorkPerCharacter = 8;
constexpr qint64 kWorkAllowance = qint64(1) << 20;

inline bool startsIdentifier(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

const QString& constantText(QStringView name)
{
    static const QString trueText = QStringLiteral("TRUE");
    static const QString falseText = QStringLiteral("FALSE");
    static const QString infText = QStringLiteral("INF");
    return name == u"TRUE" ? trueText : name == u"FALSE" ? falseText : infText;
}

const QString& unknownNameText()
{
    static const QString zero = QStringLiteral("0");
    return zero;
}

bool isConstantName(QStringView name) { return name == u"TRUE" || name == u"FALSE" || name == u"INF"; }

// A value that the joined argument text gives back unchanged when it is cut
// again: not empty, no ";", its quotes paired and its brackets balanced.
bool splitsBackUnchanged(const QString& value)
{
    if (value.isEmpty()) return false;
    int quotes = 0, depth = 0;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u';': return false;
        case u'"': ++quotes; break;
        case u'(': ++depth; break;
        case u')': --depth; break;
        default: break;
        }
    }
    return quotes % 2 == 0 && depth == 0;
}

} // namespace

TLineParser::TLineParser() { registerBuiltinFunctions(*this); }

TLineParser::~TLineParser() = default;

void TLineParser::AddFunction(const QString& name, int paramCount, FunctionHandler handler)
{
    QString upper = name;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    bool valid = !upper.isEmpty() && startsIdentifier(upper[0]);
    for (qsizetype i = 1; valid && i < upper.size(); ++i) {
        const QChar c = upper[i];
        valid = startsIdentifier(c) || (c >= u'0' && c <= u'9');
    }
    if (!valid) throw EInvalidFunctionNameError();
    if (FindFunction(upper)) throw EDuplicateFunctionError();

    auto entry = std::make_unique<TPFunction>();
    entry->Name = std::move(upper);
    entry->ParamCount = paramCount;
    entry->Handler = std::move(handler);
    const auto at = std::lower_bound(m_functions.begin(), m_functions.end(), entry->Name,
                                     [](const std::unique_ptr<TPFunction>& f, const QString& n) {
                                         return QStringView(f->Name).compare(n) < 0;
                                     });
    m_functions.insert(at, std::move(entry));
}

const TPFunction* TLineParser::FindFunction(QStringView name) const
{
    const auto at = std::lower_bound(m_functions.begin(), m_functions.end(), name,
                                     [](const std::unique_ptr<TPFunction>& f, QStringView n) {
                                         return QStringView(f->Name).compare(n) < 0;
                                     });
    if (at != m_functions.end() && (*at)->Name == name) return at->get();
    return nullptr;
}

void TLineParser::Parse(QStringView text)
{
    m_normalizer.run(text, m_scratch); // raises before the old tree is touched
    std::swap(m_normalizedText, m_scratch);
    m_nodeCount = 0;
    m_work = kWorkAllowance + kWorkPerCharacter * m_normalizedText.size();
    newNodes(1);
    buildNode(m_normalizedText, 0, 0);
}

QString TLineParser::Evaluate() const
{
    if (m_nodeCount == 0) return QString();
    return evaluateNode(m_nodes[0], 0);
}

int TLineParser::newNodes(int count)
{
    const int first = m_nodeCount;
    for (int k = 0; k < count; ++k) {
        const int index = m_nodeCount++;
        if (size_t(index) < m_nodes.size()) {
            // reuse the slot and, when it is not shared, the buffer of its text
            TParserNode& n = m_nodes[size_t(index)];
            n.Operator = QChar();
            if (n.Value.isDetached()) n.Value.resize(0);
            else n.Value = QString();
            n.Function = nullptr;
            n.m_firstChild = 0;
            n.m_childCount = 0;
        } else {
            m_nodes.emplace_back();
        }
    }
    return first;
}

void TLineParser::buildNode(QStringView s, int node, int depth)
{
    m_work -= s.size();
    if (depth > kMaxDepth || m_nodeCount > kMaxNodes || m_work < 0) throw EInvalidExpressionError(s);
    if (s.isEmpty()) return;

    formula::TopLevelOperators ops = formula::findTopLevelOperators(s);
    if (!ops.any()) {
        // Only a pair of brackets around the whole text is removed, so that
        // ((A*2)+(B*3)) keeps the brackets of its operands.
        const qsizetype pairs = formula::enclosingPairs(s);
        s = s.sliced(pairs, s.size() - 2 * pairs);
        if (s.isEmpty()) return;
        ops = formula::findTopLevelOperators(s);
    }

    if (ops.level1 == 0) {
        // a leading sign: -x is read as 0-x
        if (s.size() == 1) throw EInvalidExpressionError(QString(u'0').append(s));
        const int children = newNodes(2);
        TParserNode& n = m_nodes[size_t(node)];
        n.Operator = s[0];
        n.m_firstChild = children;
        n.m_childCount = 2;
        buildNode(u"0", children, depth + 1);
        buildNode(s.sliced(1), children + 1, depth + 1);
        return;
    }

    qsizetype at = ops.level1;
    if (at < 0) at = ops.level2 >= 0 ? ops.level2 : ops.level3;
    if (at == s.size() - 1) throw EInvalidExpressionError(s);
    if (at >= 0) {
        const int children = newNodes(2);
        TParserNode& n = m_nodes[size_t(node)];
        n.Operator = s[at];
        n.m_firstChild = children;
        n.m_childCount = 2;
        buildNode(s.first(at), children, depth + 1);
        buildNode(s.sliced(at + 1), children + 1, depth + 1);
        return;
    }
    buildLeaf(s, node, depth);
}

void TLineParser::buildLeaf(QStringView s, int node, int depth)
{
    // A variable is replaced by its value, which is used as it is: neither
    // normalised nor checked nor read as an expression.
    QString value;
    bool substituted = false;
    if (OnFindVar) {
        m_work -= s.size(); // the name's copy and lookup
        m_name.resize(0);
        m_name.append(s);
        if (OnFindVar(m_name)) {
            if (OnVarValue) OnVarValue(m_name, value);
            if (value.isEmpty()) return; // an empty leaf
            m_work += kWorkPerCharacter * value.size();
            s = value;
            substituted = true;
        }
    }

    if (startsIdentifier(s[0])) {
        QStringView name = s;
        QStringView args;
        const qsizetype bracket = s.indexOf(u'(');
        if (bracket >= 0) {
            name = s.first(bracket);
            args = s.sliced(bracket + 1);
            if (!args.isEmpty()) args.chop(1);
        }
        if (args.isEmpty() && isConstantName(name)) {
            m_nodes[size_t(node)].Value = constantText(name);
            return;
        }
        const TPFunction* function = FindFunction(name);
        if (!function) {
            m_nodes[size_t(node)].Value = unknownNameText();
            return;
        }
        QVarLengthArray<QStringView, 8> arguments;
        while (!args.isEmpty()) arguments.append(formula::splitArgument(args));
        const int children = newNodes(int(arguments.size()));
        TParserNode& n = m_nodes[size_t(node)];
        n.Function = function;
        n.m_firstChild = children;
        n.m_childCount = int(arguments.size());
        for (qsizetype k = 0; k < arguments.size(); ++k) buildNode(arguments[k], children + int(k), depth + 1);
        return;
    }

    QString& target = m_nodes[size_t(node)].Value;
    if (substituted) {
        target = value;
    } else {
        target.resize(0);
        target.append(s);
    }
}

QString TLineParser::evaluateNode(const TParserNode& node, int depth) const
{
    if (node.Function) return callFunction(node, depth);
    if (node.Operator.isNull()) return node.Value;
    const std::span<const TParserNode> children = Children(node);
    // the right operand first, then the left
    const QString right = evaluateNode(children[1], depth + 1);
    const QString left = evaluateNode(children[0], depth + 1);
    return formula::applyOperator(node.Operator, left, right);
}

QString TLineParser::callFunction(const TParserNode& node, int depth) const
{
    QVarLengthArray<QString, 4> params;
    bool unchanged = true;
    for (const TParserNode& child : Children(node)) {
        params.append(evaluateNode(child, depth + 1));
        unchanged = unchanged && splitsBackUnchanged(params.back());
    }
    if (!unchanged) {
        // The argument values are joined with ";" and cut again, dropping
        // empty pieces: a value holding a top-level ";" or an empty value
        // changes the parameter count.
        QString joined;
        for (qsizetype k = 0; k < params.size(); ++k) {
            if (k > 0) joined += u';';
            joined += params[k];
        }
        params.clear();
        QStringView list(joined);
        while (!list.isEmpty()) {
            const QStringView piece = formula::splitArgument(list);
            if (!piece.isEmpty()) params.append(piece.toString());
        }
    }
    const TPFunction& function = *node.Function;
    if (!function.Handler) throw ENoFuncError();
    if (params.size() != function.ParamCount) throw ENumParameterError();
    return function.Handler(std::span<const QString>(params.data(), size_t(params.size())));
}

} // namespace qr
