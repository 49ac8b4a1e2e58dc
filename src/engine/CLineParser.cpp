#include "engine/CLineParser.h"

#include "engine/BuiltinFunctions.h"
#include "engine/FormulaOperators.h"
#include "engine/ListBinding.h"

#include <QVarLengthArray>
#include <algorithm>
#include <optional>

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
constexpr qint64 kWorkPerCharacter = 4;
constexpr qint64 kWorkAllowance = qint64(1) << 20;
// A node slot taken again keeps the buffer of its old text only up to this
// room; a larger one (a long literal or value parsed before) goes, so that a
// short text built in that slot never carries it into the kept trees.
constexpr qsizetype kReusedTextRoom = 64;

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

// The leaf a substituted value makes, as buildLeaf makes it; false when the
// value makes more than a leaf (a call), which only a full parse builds.
bool substitutedLeaf(const QString& value, const TLineParser& parser, QString& leaf)
{
    if (value.isEmpty()) {
        leaf = QString();
        return true;
    }
    if (!startsIdentifier(value[0])) {
        leaf = value;
        return true;
    }
    QStringView name(value);
    QStringView args;
    if (const qsizetype bracket = name.indexOf(u'('); bracket >= 0) {
        args = name.sliced(bracket + 1);
        name = name.first(bracket);
        if (!args.isEmpty()) args.chop(1);
    }
    if (args.isEmpty() && isConstantName(name)) {
        leaf = constantText(name);
        return true;
    }
    if (parser.FindFunction(name)) return false;
    leaf = unknownNameText();
    return true;
}

} // namespace

TLineParser::TLineParser()
    : m_spare(std::make_unique<Tree>()), m_current(m_spare.get())
{
    registerBuiltinFunctions(*this);
    m_abs = FindFunction(u"ABS");
}

TLineParser::~TLineParser() = default;

void TLineParser::AddFunction(const QString& name, int paramCount, FunctionHandler handler, bool repeatable)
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
    forgetKeptTrees();

    auto entry = std::make_unique<TPFunction>();
    entry->Name = std::move(upper);
    entry->ParamCount = paramCount;
    entry->Handler = std::move(handler);
    entry->Repeatable = repeatable;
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
    // A caller parses the same formula from the same text again and again:
    // the tree last found for the text's address is tried first (compared in
    // full, so a new text at an old address finds nothing wrong), which
    // spares hashing the text and a look-up among thousands of trees.
    // four sets per kept tree at least, so that few texts share a set
    if (m_byAddress.empty() || (m_addressBits < kMaxAddressBits && m_kept.size() * 4 > (size_t(1) << m_addressBits))) {
        while (m_addressBits < kMaxAddressBits && m_kept.size() * 4 > (size_t(1) << m_addressBits)) ++m_addressBits;
        m_byAddress.assign(size_t(2) << m_addressBits, -1);
    }
    int* recent = &m_byAddress[2 * addressSlot(text)]; // two ways, the last found first
    Tree* kept = nullptr;
    for (int way = 0; way < 2 && !kept; ++way) {
        const int at = recent[way];
        if (at < 0 || size_t(at) >= m_kept.size()) continue;
        Tree* tree = m_kept[size_t(at)].get();
        if (tree->kept && QStringView(tree->text) == text) {
            kept = tree;
            if (way == 1) std::swap(recent[0], recent[1]);
        }
    }
    std::optional<size_t> hash;
    if (!kept) {
        hash = qHash(text);
        int at = -1;
        if ((kept = keptTree(text, *hash, at))) {
            recent[1] = recent[0];
            recent[0] = at;
        }
    }
    if (kept && refreshLeaves(*kept)) {
        kept->recentlyUsed = true;
        if (m_current != kept) leave(*m_current, kept);
        m_current = kept;
        return;
    }
    if (!hash) hash = qHash(text);
    m_normalizer.run(text, m_scratch); // raises before the old tree is touched
    leave(*m_current, nullptr);
    Tree& tree = *m_spare;
    std::swap(tree.normalized, m_scratch);
    tree.nodeCount = 0;
    tree.leaves.clear();
    tree.bound = bool(OnFindVar);
    tree.repeatable = true;
    tree.memo = Tree::Memo::None;
    tree.result = QString();
    tree.error = nullptr;
    m_list = listBinding();
    tree.slotList = m_list ? &m_list->list() : nullptr;
    tree.slotEmptyReadsZero = m_list && m_list->emptyReadsZero();
    tree.slotLayout = m_list ? m_list->list().layoutGeneration() : 0;
    m_current = &tree;
    m_keepable = text.size() <= kLongestKeptText;
    m_budget = kWorkAllowance + kWorkPerCharacter * tree.normalized.size();
    m_credit = 0;
    newNodes(1);
    buildNode(tree.normalized, 0, 0);
    // Kept only when it owes nothing to its values: no value made a call, and
    // the scan stayed within the budget without the values' share.
    if (m_keepable && m_budget - m_credit >= 0) {
        const int at = keep(text, *hash);
        if (recent[0] != at) {
            recent[1] = recent[0];
            recent[0] = at;
        }
    }
}

size_t TLineParser::addressSlot(QStringView text) const
{
    const auto address = reinterpret_cast<quintptr>(text.data());
    const quint64 mixed = (quint64(address) ^ (quint64(text.size()) << 48)) * 0x9E3779B97F4A7C15ULL;
    return size_t(mixed >> (64 - m_addressBits));
}

QString TLineParser::Evaluate() const
{
    const Tree& tree = *m_current;
    if (tree.nodeCount == 0) return QString();
    if (!tree.repeatable) return evaluateNode(tree.nodes[0], 0).takeText();
    switch (tree.memo) {
    case Tree::Memo::Value: return tree.result;
    case Tree::Memo::Error: std::rethrow_exception(tree.error);
    case Tree::Memo::None: break;
    }
    try {
        tree.result = evaluateNode(tree.nodes[0], 0).takeText();
        tree.memo = Tree::Memo::Value;
        return tree.result;
    } catch (const std::bad_alloc&) {
        throw; // the machine's state, not the formula's: not kept
    } catch (...) {
        tree.error = std::current_exception();
        tree.memo = Tree::Memo::Error;
        throw;
    }
}

const ListBinding* TLineParser::listBinding() const
{
    const auto* find = OnFindVar.target<ListFindVar>();
    const auto* value = OnVarValue.target<ListVarValue>();
    return find && value && find->binding == value->binding ? find->binding : nullptr;
}

TLineParser::Tree* TLineParser::keptTree(QStringView text, size_t hash, int& index)
{
    const auto it = m_keptByHash.find(hash);
    if (it == m_keptByHash.end()) return nullptr;
    Tree* tree = m_kept[size_t(it->second)].get();
    if (!tree->kept || tree->text != text) return nullptr;
    index = it->second;
    return tree;
}

bool TLineParser::refreshLeaves(Tree& tree)
{
    if (tree.bound != bool(OnFindVar)) return false;
    if (const ListBinding* list = listBinding()) {
        const ValueList& values = list->list();
        const bool sameSlots = tree.slotList == &values && tree.slotEmptyReadsZero == list->emptyReadsZero();
        if (sameSlots && tree.slotLayout == values.layoutGeneration()) {
            // every name still finds the entry it found: read the values there
            for (const Tree::Leaf& leaf : tree.leaves)
                if (leaf.isVariable && !refreshLeaf(tree, leaf, list->valueAt(leaf.slot))) return false;
            return true;
        }
        // the list was laid out anew: find each name once more
        for (Tree::Leaf& leaf : tree.leaves) {
            leaf.slot = values.indexOfName(leaf.name);
            if ((leaf.slot >= 0) != leaf.isVariable) return false;
            if (leaf.isVariable && !refreshLeaf(tree, leaf, list->valueAt(leaf.slot))) return false;
        }
        tree.slotList = &values;
        tree.slotEmptyReadsZero = list->emptyReadsZero();
        tree.slotLayout = values.layoutGeneration();
        return true;
    }
    QString value;
    for (Tree::Leaf& leaf : tree.leaves) {
        const bool found = OnFindVar(leaf.name);
        if (found != leaf.isVariable) return false;
        if (!found) continue;
        value = QString();
        if (OnVarValue) OnVarValue(leaf.name, value);
        if (!refreshLeaf(tree, leaf, value)) return false;
    }
    // the slots, if any, belong to a list these events may not read
    tree.slotList = nullptr;
    return true;
}

bool TLineParser::refreshLeaf(Tree& tree, const Tree::Leaf& leaf, const QString& value)
{
    TParserNode& node = tree.nodes[size_t(leaf.node)];
    if (node.Value == value && (value.isEmpty() || !startsIdentifier(value[0]))) return true; // the same number or text
    QString text;
    if (!substitutedLeaf(value, *this, text)) return false;
    if (node.Value != text) {
        node.Value = std::move(text);
        node.m_reading.reset();
        tree.memo = Tree::Memo::None;
    }
    return true;
}

int TLineParser::keep(QStringView text, size_t hash)
{
    // The tree just built moves into the kept ones; the tree it displaces (the
    // same text's, a free slot's, or the least recently used one's) becomes
    // the spare, where the next full parse builds.
    int at = -1;
    if (const auto it = m_keptByHash.find(hash); it != m_keptByHash.end()) {
        at = it->second;
        release(at);
        m_free.pop_back();
    } else if (!m_free.empty()) {
        at = m_free.back();
        m_free.pop_back();
    } else if (int(m_kept.size()) < kKeptTrees) {
        at = int(m_kept.size());
        m_kept.push_back(std::make_unique<Tree>());
    } else {
        at = leastRecentlyUsed();
        release(at);
        m_free.pop_back();
    }
    Tree& tree = *m_spare;
    // A slot reused from a larger tree keeps only what this one needs: its
    // node slots, and texts of its own no larger than a few times their
    // length (a variable's value stays shared with its list).
    tree.nodes.resize(size_t(tree.nodeCount));
    const auto roomy = [](const auto& v) { return v.capacity() > v.size() + v.size() / 4 + 16; };
    if (roomy(tree.nodes)) tree.nodes.shrink_to_fit();
    if (roomy(tree.leaves)) tree.leaves.shrink_to_fit();
    for (TParserNode& n : tree.nodes)
        if (n.Value.isDetached() && n.Value.capacity() > 2 * n.Value.size() + 16) n.Value.squeeze();
    tree.normalized.squeeze();
    tree.text = text.toString();
    tree.held = heldBy(tree);
    // Long texts may need the room of many short ones: the least recently
    // used go until this one fits, and their memory goes with them.
    fitKeptCharacters(tree.held, nullptr);
    std::swap(m_spare, m_kept[size_t(at)]);
    m_keptCharacters += tree.held;
    ++m_keptTrees;
    tree.textHash = hash;
    tree.kept = true;
    tree.recentlyUsed = true;
    m_keptByHash[hash] = at;
    m_spare->kept = false;
    m_spare->recentlyUsed = false;
    return at;
}

int TLineParser::leastRecentlyUsed()
{
    // The clock: a recently used tree gets one more turn; free slots are
    // passed over (there is a kept tree whenever this is asked).
    for (;;) {
        const int at = m_clockHand;
        m_clockHand = (m_clockHand + 1) % int(m_kept.size());
        Tree& tree = *m_kept[size_t(at)];
        if (!tree.kept) continue;
        if (tree.recentlyUsed) {
            tree.recentlyUsed = false;
            continue;
        }
        return at;
    }
}

void TLineParser::release(int at)
{
    Tree& tree = *m_kept[size_t(at)];
    if (const auto it = m_keptByHash.find(tree.textHash); it != m_keptByHash.end() && it->second == at)
        m_keptByHash.erase(it);
    m_keptCharacters -= tree.held;
    --m_keptTrees;
    tree.kept = false;
    tree.recentlyUsed = false;
    m_free.push_back(at);
}

void TLineParser::forgetKeptTrees()
{
    // The last Parse's tree stays (it may be evaluated again) as the spare;
    // every other tree goes with its memory.
    for (auto& tree : m_kept)
        if (tree.get() == m_current) std::swap(tree, m_spare);
    m_spare->kept = false;
    m_spare->recentlyUsed = false;
    m_kept.clear();
    m_free.clear();
    m_keptByHash.clear();
    m_keptCharacters = 0;
    m_keptTrees = 0;
    m_clockHand = 0;
}

qsizetype TLineParser::heldBy(const Tree& tree)
{
    // What a kept tree holds besides its own copies of pieces of its text:
    // the variables' values and its last result, as long as they are not
    // longer than a kept text (longer ones go when the tree is left).
    qsizetype held = tree.text.size();
    const auto add = [&held](const QString& s) {
        if (s.capacity() <= kLongestKeptText) held += s.capacity();
    };
    for (const Tree::Leaf& leaf : tree.leaves)
        if (leaf.isVariable) add(tree.nodes[size_t(leaf.node)].Value);
    add(tree.result);
    return held;
}

void TLineParser::leave(Tree& tree, const Tree* stays)
{
    if (!tree.kept) return;
    // A long value stays with the list it came from (or with nobody, once
    // the list holds another): the tree takes it again, shared, when it is
    // parsed next. Its last result or error may hold such a value too.
    bool shed = false;
    for (const Tree::Leaf& leaf : tree.leaves) {
        if (!leaf.isVariable) continue;
        TParserNode& node = tree.nodes[size_t(leaf.node)];
        if (node.Value.capacity() <= kLongestKeptText) continue;
        node.Value = QString();
        node.m_reading.reset();
        shed = true;
    }
    if (shed || tree.result.capacity() > kLongestKeptText) {
        tree.memo = Tree::Memo::None;
        tree.result = QString();
        tree.error = nullptr;
    }
    const qsizetype held = heldBy(tree);
    m_keptCharacters += held - tree.held;
    tree.held = held;
    fitKeptCharacters(0, stays);
}

void TLineParser::fitKeptCharacters(qsizetype more, const Tree* stays)
{
    while (m_keptCharacters + more > kKeptCharacters && m_keptTrees > (stays && stays->kept ? 1 : 0)) {
        const int old = leastRecentlyUsed();
        if (m_kept[size_t(old)].get() == stays) continue; // the hand moves on
        release(old);
        *m_kept[size_t(old)] = Tree();
    }
}

TLineParser::KeptSize TLineParser::Kept() const
{
    KeptSize size;
    size.characters = m_keptCharacters;
    const auto room = [&size](const Tree& tree) {
        size.nodeSlots += qsizetype(tree.nodes.capacity());
        size.textRoom += tree.text.capacity() + tree.normalized.capacity() + tree.result.capacity();
        for (const TParserNode& n : tree.nodes) size.textRoom += n.Value.capacity();
        for (const Tree::Leaf& leaf : tree.leaves) size.textRoom += leaf.name.capacity();
    };
    room(*m_spare);
    for (const auto& tree : m_kept) {
        room(*tree);
        if (tree->kept) ++size.trees;
    }
    return size;
}

int TLineParser::newNodes(int count)
{
    Tree& tree = *m_current;
    const int first = tree.nodeCount;
    for (int k = 0; k < count; ++k) {
        const int index = tree.nodeCount++;
        if (size_t(index) < tree.nodes.size()) {
            // reuse the slot and, when it is not shared, the buffer of its text
            TParserNode& n = tree.nodes[size_t(index)];
            n.Operator = QChar();
            if (n.Value.isDetached() && n.Value.capacity() <= kReusedTextRoom) n.Value.resize(0);
            else n.Value = QString();
            n.Function = nullptr;
            n.m_firstChild = 0;
            n.m_childCount = 0;
            n.m_reading.reset();
        } else {
            tree.nodes.emplace_back();
        }
    }
    return first;
}

void TLineParser::buildNode(QStringView s, int node, int depth)
{
    m_budget -= s.size();
    if (depth > kMaxDepth || m_current->nodeCount > kMaxNodes || m_budget < 0) throw EInvalidExpressionError(s);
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
        TParserNode& n = m_current->nodes[size_t(node)];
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
        TParserNode& n = m_current->nodes[size_t(node)];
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
        m_budget -= s.size(); // the name's copy and lookup
        m_name.resize(0);
        m_name.append(s);
        // a list binding is read directly, by the rule its events follow
        const int slot = m_list ? m_list->list().indexOfName(m_name) : -1;
        const bool found = m_list ? slot >= 0 : OnFindVar(m_name);
        // a copy of its own size: m_name's buffer may have grown for a long leaf
        if (m_keepable) m_current->leaves.push_back({node, QString(m_name.constData(), m_name.size()), found, slot});
        if (found) {
            if (m_list) value = m_list->valueAt(slot);
            else if (OnVarValue) OnVarValue(m_name, value);
            if (value.isEmpty()) return; // an empty leaf
            m_budget += kWorkPerCharacter * value.size();
            m_credit += kWorkPerCharacter * value.size();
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
            m_current->nodes[size_t(node)].Value = constantText(name);
            return;
        }
        const TPFunction* function = FindFunction(name);
        if (!function) {
            m_current->nodes[size_t(node)].Value = unknownNameText();
            return;
        }
        if (substituted) m_keepable = false; // a value made a call
        if (!function->Repeatable) m_current->repeatable = false;
        QVarLengthArray<QStringView, 8> arguments;
        while (!args.isEmpty()) arguments.append(formula::splitArgument(args));
        const int children = newNodes(int(arguments.size()));
        TParserNode& n = m_current->nodes[size_t(node)];
        n.Function = function;
        n.m_firstChild = children;
        n.m_childCount = int(arguments.size());
        for (qsizetype k = 0; k < arguments.size(); ++k) buildNode(arguments[k], children + int(k), depth + 1);
        return;
    }

    QString& target = m_current->nodes[size_t(node)].Value;
    if (substituted) {
        target = value;
    } else {
        target.resize(0);
        target.append(s);
    }
}

formula::Operand TLineParser::evaluateNode(const TParserNode& node, int depth) const
{
    if (node.Function) return callFunction(node, depth);
    if (node.Operator.isNull()) return formula::Operand::leaf(node.Value, node.m_reading);
    const std::span<const TParserNode> children = Children(node);
    // the right operand first, then the left
    const formula::Operand right = evaluateNode(children[1], depth + 1);
    const formula::Operand left = evaluateNode(children[0], depth + 1);
    return formula::applyOperator(node.Operator, left, right);
}

formula::Operand TLineParser::callFunction(const TParserNode& node, int depth) const
{
    QVarLengthArray<QString, 4> params;
    bool unchanged = true;
    for (const TParserNode& child : Children(node)) {
        formula::Operand value = evaluateNode(child, depth + 1);
        if (node.Function == m_abs && node.m_childCount == 1 && value.isComputedNumber()) {
            // The built-in abs drops the sign of its parameter's text; an
            // arithmetic result's text is the general format of its number,
            // whose text without the sign is that of the number without it
            // (and reads as it): no text needed.
            long double x = 0;
            value.readNumber(x);
            return formula::Operand::number(x < 0 ? -x : x);
        }
        params.append(value.text());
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
    return formula::Operand::text(function.Handler(std::span<const QString>(params.data(), size_t(params.size()))));
}

} // namespace qr
