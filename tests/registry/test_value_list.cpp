#include "common/AppException.h"
#include "registry/ValueList.h"

#include <gtest/gtest.h>

using namespace qr;

TEST(ValueList, LookupFindsFirstEntryIgnoringCase)
{
    ValueList l;
    l.append("Temp=1");
    l.append("TEMP=2");
    l.append("NoSeparator");
    l.append("A=x=y");
    EXPECT_EQ(l.indexOfName("temp"), 0);
    EXPECT_EQ(l.indexOfName("TEMP"), 0);
    EXPECT_EQ(l.indexOfName("NoSeparator"), -1) << "an entry without '=' never matches";
    EXPECT_EQ(l.indexOfName("missing"), -1);
    EXPECT_EQ(l.valueAt(3), "x=y");
    EXPECT_EQ(l.nameAt(3), "A");
    EXPECT_EQ(l.valueAt(2), "");
}

TEST(ValueList, IndexErrorsAndNegativeIndexes)
{
    ValueList l;
    l.append("A=1");
    EXPECT_EQ(l.valueAt(-1), "");
    EXPECT_EQ(l.nameAt(-1), "");
    try {
        l.valueAt(1);
        FAIL() << "expected the list index error";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (1)");
    }
    EXPECT_THROW(l.setValue(5, "x"), AppException);
}

TEST(ValueList, IndexFollowsRenamesAndSeparatorChanges)
{
    ValueList l;
    l.append("Dup=1");    // 0
    l.append("Other=2");  // 1
    l.append("dup=3");    // 2
    l.setText(0, "Renamed=1");
    EXPECT_EQ(l.indexOfName("dup"), 2) << "the next entry of the old name becomes the first";
    EXPECT_EQ(l.indexOfName("renamed"), 0);
    l.setText(1, "Dup=9");
    EXPECT_EQ(l.indexOfName("DUP"), 1);
    l.append("Late");
    EXPECT_EQ(l.indexOfName("Late"), -1);
    l.setValue(3, "v");
    EXPECT_EQ(l.indexOfName("late"), 3);
    EXPECT_EQ(l.textAt(3), "Late=v");
}
