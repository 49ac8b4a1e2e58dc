/*
 * Stores topic names as a tree in a flat vector of nodes, each child reached by the text of one
 * level, with ids filed at the node where a name ends. insert walks the name's levels from the
 * root and creates the nodes that are missing; match splits the filter the same way, and collect
 * follows it level by level, branching on "+" and handing "#" to collectBelow, which gathers every
 * node under it.
 */
#include "links/broker/TopicTrie.h"

#include <algorithm>

namespace qr::broker {

namespace {

// Splits at every "/" and keeps empty levels: "a//b" gives "a", "", "b", and "" gives one empty
// level.
std::vector<QStringView> levelsOf(QStringView text)
{
    std::vector<QStringView> levels;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'), start);
        levels.push_back(text.mid(start, slash < 0 ? -1 : slash - start));
        if (slash < 0) return levels;
        start = slash + 1;
    }
}

} // namespace

TopicTrie::TopicTrie() { clear(); }

void TopicTrie::clear()
{
    m_nodes.clear();
    // The root at index 0 is where insert and match start.
    m_nodes.emplace_back();
}

void TopicTrie::insert(QStringView name, int id)
{
    int node = 0;
    for (QStringView level : levelsOf(name)) {
        const QString key = level.toString();
        auto it = m_nodes[size_t(node)].children.constFind(key);
        if (it == m_nodes[size_t(node)].children.constEnd()) {
            // The new node's index is the vector's size before it grows; nodes are held by index
            // because emplace_back may move them.
            const int child = int(m_nodes.size());
            m_nodes[size_t(node)].children.insert(key, child);
            m_nodes.emplace_back();
            node = child;
        } else {
            node = *it;
        }
    }
    m_nodes[size_t(node)].ids.push_back(id);
}

std::vector<int> TopicTrie::match(QStringView filter) const
{
    std::vector<int> out;
    // a filter that begins with a wildcard does not reach names beginning
    // with "$"
    const bool skipDollar = filter.startsWith(QLatin1Char('+')) || filter.startsWith(QLatin1Char('#'));
    collect(0, levelsOf(filter), 0, skipDollar, out);
    // An id filed under two matched names comes twice: id 3 under "a/x" and "a/y" gives 3, 3 for
    // "a/+", kept once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Matches levels[depth..] below `node`, which the levels before depth led to.
void TopicTrie::collect(int node, const std::vector<QStringView>& levels, size_t depth, bool skipDollar, std::vector<int>& out) const
{
    const Node& n = m_nodes[size_t(node)];
    if (depth == levels.size()) {
        out.insert(out.end(), n.ids.begin(), n.ids.end());
        return;
    }
    const QStringView level = levels[depth];
    const bool top = depth == 0;
    if (level == QLatin1String("#")) {
        // "#" as the last level also matches its parent level ("a/#" takes
        // "a"); anywhere it matches every name with at least one more level
        if (depth + 1 == levels.size() && !top) out.insert(out.end(), n.ids.begin(), n.ids.end());
        // The "$" rule holds only for the first level, so it is passed on only from the top.
        collectBelow(node, skipDollar && top, out);
        return;
    }
    if (level == QLatin1String("+")) {
        for (auto it = n.children.constBegin(); it != n.children.constEnd(); ++it) {
            if (top && skipDollar && it.key().startsWith(QLatin1Char('$'))) continue;
            collect(*it, levels, depth + 1, skipDollar, out);
        }
        return;
    }
    const auto it = n.children.constFind(level.toString());
    if (it != n.children.constEnd()) collect(*it, levels, depth + 1, skipDollar, out);
}

// Every name strictly below `node`.
void TopicTrie::collectBelow(int node, bool skipDollar, std::vector<int>& out) const
{
    const Node& n = m_nodes[size_t(node)];
    for (auto it = n.children.constBegin(); it != n.children.constEnd(); ++it) {
        if (skipDollar && it.key().startsWith(QLatin1Char('$'))) continue;
        const Node& c = m_nodes[size_t(*it)];
        out.insert(out.end(), c.ids.begin(), c.ids.end());
        // Deeper levels are taken whether they begin with "$" or not.
        collectBelow(*it, false, out);
    }
}

} // namespace qr::broker
