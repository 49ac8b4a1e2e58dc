#pragma once
// The names the built-in broker offers, kept in a tree of their topic levels
// (split at "/"), so that a topic filter finds the names it matches by
// walking its own levels instead of being tried against every name: a plain
// level follows one branch, "+" every branch of its level, "#" the whole
// branch below. It gives exactly what topicMatches (FilterMatch.h) gives
// name by name, the "$" rule included.
#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace qr::broker {

class TopicTrie {
public:
    TopicTrie();
    void clear();
    // Files `id` under the name; a name may carry several ids and an id
    // several names.
    void insert(QStringView name, int id);
    // The ids of every name the filter matches, ascending, each once.
    std::vector<int> match(QStringView filter) const;

private:
    struct Node {
        QHash<QString, int> children; // level text -> node
        std::vector<int> ids;         // the names that end here
    };
    void collect(int node, const std::vector<QStringView>& levels, size_t depth, bool skipDollar, std::vector<int>& out) const;
    void collectBelow(int node, bool skipDollar, std::vector<int>& out) const;

    std::vector<Node> m_nodes; // [0] is the root, above the first level
};

} // namespace qr::broker
