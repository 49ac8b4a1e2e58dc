// The built-in broker's indexes of topic filters give exactly what matching
// every filter against every name one by one gives: which variables, in
// which order, under which topic and QoS.
#include "links/broker/FilterMatch.h"
#include "links/broker/HeldFilters.h"
#include "links/broker/TopicTrie.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>

namespace qr::broker {
namespace {

// The straightforward way: every name against the filter.
std::vector<int> matchOneByOne(const std::vector<CatalogVariable>& vars, const QString& filter)
{
    // Variables are scanned in index order and added at most once, so the trie's result must come
    // out ascending with no duplicates, even when both topic and notes match (as "ab" and "dup"
    // both do under "a/b").
    std::vector<int> out;
    for (int i = 0; i < int(vars.size()); ++i) {
        const CatalogVariable& v = vars[size_t(i)];
        if (topicMatches(filter, v.topic) || (!v.notes.isEmpty() && topicMatches(filter, v.notes))) out.push_back(i);
    }
    return out;
}

// One held filter with the QoS it was last held with.
struct HeldFilter {
    QString filter;
    int qos;
};

HeldMatch heldOneByOne(const std::vector<HeldFilter>& filters, const CatalogVariable& v)
{
    HeldMatch m;
    for (const HeldFilter& h : filters) {
        const bool topic = topicMatches(h.filter, v.topic);
        // Notes are only tried when the topic failed, so byTopic is true if any matching filter
        // matched through the topic.
        const bool name = !topic && !v.notes.isEmpty() && topicMatches(h.filter, v.notes);
        if (!topic && !name) continue;
        m.byTopic = m.byTopic || topic;
        // The first match takes its QoS outright and later matches raise it, so qos is the highest
        // QoS of all matching filters; with no match it stays at HeldMatch's default.
        m.qos = m.any ? std::max(m.qos, h.qos) : h.qos;
        m.any = true;
    }
    return m;
}

// A variable with notes sits in the trie twice, under its topic and its notes, both with the same
// index.
TopicTrie trieOf(const std::vector<CatalogVariable>& vars)
{
    TopicTrie t;
    for (int i = 0; i < int(vars.size()); ++i) {
        t.insert(vars[size_t(i)].topic, i);
        if (!vars[size_t(i)].notes.isEmpty()) t.insert(vars[size_t(i)].notes, i);
    }
    return t;
}

void expectSame(const std::vector<CatalogVariable>& vars, const QStringList& filters)
{
    // Every filter goes through the trie, including those that validTopicFilter rejects below.
    const TopicTrie trie = trieOf(vars);
    for (const QString& f : filters)
        EXPECT_EQ(trie.match(f), matchOneByOne(vars, f)) << "filter \"" << f.toStdString() << "\"";
    std::vector<HeldFilter> held;
    HeldFilters index;
    int qos = 0;
    for (const QString& f : filters) {
        // Rejected filters are never held, so only valid ones reach the HeldFilters comparison.
        if (!validTopicFilter(f)) continue;
        // QoS runs 1, 2, 0, 1, ..., so a filter that repeats is held again with a different QoS;
        // the list keeps only the newest, as the index should.
        qos = (qos + 1) % 3;
        auto same = std::find_if(held.begin(), held.end(), [&](const HeldFilter& h) { return h.filter == f; });
        if (same == held.end()) held.push_back({f, qos});
        else same->qos = qos;
        index.hold(f, qos);
        // All variables are checked after each hold, so every growing set of held filters is
        // compared, not just the final one.
        for (const CatalogVariable& v : vars) {
            const HeldMatch a = index.match(v), b = heldOneByOne(held, v);
            ASSERT_TRUE(a.any == b.any && a.byTopic == b.byTopic && a.qos == b.qos)
                << "holding up to \"" << f.toStdString() << "\", variable " << v.notes.toStdString() << " / " << v.topic.toStdString();
        }
    }
    // Holding a filter again must replace it rather than add one.
    ASSERT_EQ(index.size(), int(held.size()));
}

// The table covers empty leading, trailing and middle levels, $-names, case, '+' and spaces inside
// names, repeated topics, an empty name and a name with '/'.
TEST(BrokerIndex, TableOfFiltersMatchesAsOneByOne)
{
    // name (Notes), topic (publish name, else the name)
    const std::vector<CatalogVariable> vars = {
        {"Tank", "plant/tank", false},  {"Pump", "Pump", false},         {"$SYS", "$SYS/uptime", false},
        {"a", "a", false},              {"ab", "a/b", false},            {"abc", "a/b/c", false},
        {"lead", "/lead", false},       {"trail", "trail/", false},      {"gap", "a//c", false},
        {"", "only/topic", false},      {"$x", "$x", false},             {"dup", "a/b", false},
        {"Case", "A/B", false},         {"plus", "a/+/c", false},        {"space", "a b/c", false},
        {"x/y", "plant/x", false},
    };
    const QStringList filters = {
        "#", "+", "+/+", "+/#", "/#", "/+", "a", "a/#", "a/+", "a/+/c", "a/+/+", "a//c", "a/+/#", "a/b/#", "a/#/c",
        "#/c", "+/b", "$SYS/#", "$SYS/+", "$x", "$x/#", "trail/", "trail/+", "trail/#", "plant/#", "plant/+", "x/y",
        "x/#", "A/B", "a/b", "Pump", "pump", "", "/", "//", "a b/#", "only/topic", "a/+b", "a#", "nothing/+",
    };
    expectSame(vars, filters);
}

TEST(BrokerIndex, RandomNamesAndFiltersMatchAsOneByOne)
{
    // A fixed seed gives the same names and filters on every run.
    std::mt19937 rng(20261213);
    const QStringList levels = {"a", "b", "c", "", "$s", "A", "ab"};
    const auto pick = [&](const QStringList& from) { return from[int(rng() % from.size())]; };
    const auto name = [&] {
        QStringList l;
        for (int n = 1 + int(rng() % 4); n > 0; --n) l << pick(levels);
        return l.join(QLatin1Char('/'));
    };
    std::vector<CatalogVariable> vars;
    // rng() % 5 is zero about one time in five, leaving that variable with empty notes.
    for (int i = 0; i < 300; ++i) vars.push_back({rng() % 5 ? name() : QString(), name(), false});
    QStringList filters;
    // "+" is listed twice, so it is drawn twice as often as any other level.
    const QStringList wild = {"a", "b", "", "$s", "+", "+", "#", "A"};
    for (int i = 0; i < 400; ++i) {
        QStringList l;
        for (int n = 1 + int(rng() % 4); n > 0; --n) l << pick(wild);
        filters << l.join(QLatin1Char('/'));
    }
    expectSame(vars, filters);
}

} // namespace
} // namespace qr::broker
