// UpdateREQ over the registry's current values: raw values, "0" for unknown
// names, the scan that stops at a "{" without "}", and values that are
// inserted as they are, never expanded again.
#include "registry/ValueList.h"
#include "text/TextTemplates.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(TextTemplates, UpdateREQ)
{
    ValueList values;
    values.append(QStringLiteral("Temp=21.456"));
    values.append(QStringLiteral("Note=a=b"));
    values.append(QStringLiteral("Loop={Temp}"));
    values.append(QStringLiteral("TEMP=shadowed"));
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"T={Temp}", "T=21.456"},
        {"T={temp}", "T=21.456"}, // names ignore letter case; the first entry wins
        {"{Unknown}", "0"},
        {"{}", "0"},
        {"a{b", "a{b"},
        {"{Temp} and {Temp", "21.456 and {Temp"},
        {"{Temp}{Temp}", "21.456"
                         "21.456"},
        {"{Note}", "a=b"},
        {"{Loop} {Temp}", "{Temp} 21.456"}, // a value is never expanded
        {"{a{Temp}", "0"},                  // the name is "a{Temp"
        {"x{Temp} {{Temp}", "x21.456 {21.456"},
        {"no placeholders", "no placeholders"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateREQ(QString::fromUtf8(c.text), values).toStdString(), c.expected);
    }
}

} // namespace
} // namespace qr
