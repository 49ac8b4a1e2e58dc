// The condition text written when a condition row is posted, by the rules of
// the Event page and of the event list window.
#include "alarms/editor/ConditionText.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

struct Case {
    const char* variable;
    const char* symbol;
    const char* value;
    const char* page; // the Event page's text
    const char* list; // the event list window's text
};

TEST(ConditionText, VariableOperatorAndValuePart)
{
    const Case cases[] = {
        {"Pump1", "=", "ON", "Pump1 = 1", "Pump1 = 1"},
        {"Level", "<", "-5", "Level < (-5)", "Level < -5"},
        {"Level", "<", " -2.5 ", "Level < (-2.5)", "Level <  -2.5 "},
        {"Mode", "!", "Auto", "Mode <> Auto", "Mode <> Auto"},
        {"Tank", "=", "isnewvalue", "Tank = ISNEWVALUE", "Tank = isnewvalue"},
        {"Temp", ">", "80.5", "Temp > 80.5", "Temp > 80.5"},
        {"Temp", ">", " 7 ", "Temp >  7 ", "Temp >  7 "},
        {"Run", "=", "off", "Run = 0", "Run = 0"},
        {"Run", "=", "true", "Run = 1", "Run = 1"},
        {"Run", "=", "False", "Run = 0", "Run = 0"},
        {"Run", "!", "TRUE", "Run <> 1", "Run <> 1"},
        {"Run", "=", "On Hold", "Run = On Hold", "Run = On Hold"},
        {"Run", "=", " on", "Run =  on", "Run =  on"},
        {"Run", "=", "1,5", "Run = 1,5", "Run = 1,5"},
        {"", "=", "3", " = 3", " = 3"}, // the item is gone: the text starts with a blank
        {"Level", ">=", "0", "Level >= 0", "Level >= 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conditionParameter(c.variable, c.symbol, c.value, ConditionRules::EventPage).toStdString(), c.page)
            << c.variable << " " << c.symbol << " " << c.value;
        EXPECT_EQ(conditionParameter(c.variable, c.symbol, c.value, ConditionRules::EventList).toStdString(), c.list)
            << c.variable << " " << c.symbol << " " << c.value;
    }
}

} // namespace
} // namespace qr
