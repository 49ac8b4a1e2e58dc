// The texts of the outbox channels.
#include "notify/OutboxText.h"

#include <gtest/gtest.h>

namespace qr::notify {
namespace {

TEST(OutboxText, ChannelsAreKeywordsInAnyCaseElseEmail)
{
    EXPECT_EQ(channelOf("bot"), Channel::Bot);
    EXPECT_EQ(channelOf("Sql"), Channel::Sql);
    EXPECT_EQ(channelOf("CRUD"), Channel::Crud);
    EXPECT_EQ(channelOf("rest"), Channel::Rest);
    EXPECT_EQ(channelOf("Aveva"), Channel::Aveva);
    EXPECT_EQ(channelOf("Alarm"), Channel::Email);
    EXPECT_EQ(channelOf(" REST"), Channel::Email);
}

TEST(OutboxText, BotTextIsFullyPercentEncoded)
{
    EXPECT_EQ(botText(QString::fromUtf8("Temp 25\u00B0C")), "Temp%2025deg%20C");
    EXPECT_EQ(botText("a\r\nb \"q\" 'x' \\/&=?#+"), "a%0D%0Ab%20%22q%22%20%27x%27%20%5C%2F%26%3D%3F%23%2B");
}

TEST(OutboxText, BotChatIdLists)
{
    EXPECT_EQ(botChatIds("[111:\"222\"]"), QStringList({"111", "222"}));
    EXPECT_EQ(botChatIds("[111]"), QStringList({"111"}));
    EXPECT_EQ(botChatIds(" 333 "), QStringList({"333"}));
    // another "]" before the end: one chat id, brackets included
    EXPECT_EQ(botChatIds("[1]:[2]"), QStringList({"[1]:[2]"}));
    EXPECT_EQ(botChatIds("[]"), QStringList());
}

TEST(OutboxText, PriorityWords)
{
    const std::pair<const char*, int> cases[] = {{"Highest", 1}, {"High", 2}, {"Normal", 3}, {"Low", 4},
                                                 {"Lowest", 5}, {"urgent", 6}, {"highest", 6}, {"", 6}};
    for (const auto& [word, value] : cases) EXPECT_EQ(xPriority(word), value) << word;
}

TEST(OutboxText, RestPaths)
{
    EXPECT_EQ(restPath("api/items", "/42"), "/api/items/42");
    EXPECT_EQ(restPath("api/items", ""), "/api/items");
    EXPECT_EQ(restPath("/api", ""), "/api");
}

TEST(OutboxText, SqlPlaceholdersBecomeBoundValuesInTextOrder)
{
    const PlaceholderValues values = unpackPlaceholderValues(
        packPlaceholderValues({{"B", "it's\n\"x\""}, {"A", "1"}, {"Gone", "0"}, {"Name", "O'Brien"}}));
    struct Case {
        const char* statement;
        const char* sql;
        QVariantList bound;
    };
    const Case cases[] = {
        // bare placeholders; a JSON literal without a known name stays
        {"INSERT INTO t (a, b, c, j) VALUES ({A}, {B}, {Gone}, '{\"k\":1}')",
         "INSERT INTO t (a, b, c, j) VALUES (?, ?, ?, '{\"k\":1}')", {"1", "it's\n\"x\"", "0"}},
        // a quoted placeholder binds in place of the whole literal, in either quote
        {"INSERT INTO t VALUES ('{Name}', \"{Name}\", {A})", "INSERT INTO t VALUES (?, ?, ?)", {"O'Brien", "O'Brien", "1"}},
        // text around it is read as the server reads it: doubled quotes and escapes
        {"SELECT 'it''s {Name}\\t\\'ok\\' 5\\%', {A}", "SELECT ?, ?", {"it's O'Brien\t'ok' 5\\%", "1"}},
        // a value holding a placeholder is inserted as it is
        {"SELECT 'x{B}{A}'", "SELECT ?", {"xit's\n\"x\"1"}},
        // comments and identifiers are left as written; so is an unknown name
        {"SELECT {A} -- {A}\n# {A}\n/* '{A}' */ FROM `{A}` WHERE n = '{Unknown}'",
         "SELECT ? -- {A}\n# {A}\n/* '{A}' */ FROM `{A}` WHERE n = '{Unknown}'", {"1"}},
        // an unfinished literal is not bound into
        {"SELECT {A}, '{Name}", "SELECT ?, '{Name}", {"1"}},
        {"SELECT 1", "SELECT 1", {}},
    };
    for (const Case& c : cases) {
        const BoundStatement b = bindPlaceholders(QString::fromUtf8(c.statement), values);
        EXPECT_EQ(b.sql, QString::fromUtf8(c.sql)) << c.statement;
        EXPECT_EQ(b.values, c.bound) << c.statement;
    }
    EXPECT_EQ(placeholderNames("{A} {B} {A} {"), QStringList({"A", "B"}));
}

} // namespace
} // namespace qr::notify
