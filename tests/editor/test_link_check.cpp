// The link check of labels and pictures: a link is accepted exactly when the
// run-time would follow it.
#include "EditorLabelsFixture.h"
#include "editor/pages/LinkCheck.h"

using namespace qr;
using namespace qr::test;

namespace {
class LinkCheckTest : public EditorLabelsFixture {};

struct LinkCase {
    LinkOwner owner;
    const char* text;
    const char* error; // empty: accepted
};

const char* const PanelMissing = "Panel your entry is Not Found";
const char* const VariableMissing = "iOVariable your entry is Not Found";
} // namespace

TEST_F(LinkCheckTest, LinksAreAcceptedOnlyWhenTheRuntimeFollowsThem)
{
    const LinkCase cases[] = {
        {LinkOwner::Label, "", ""},
        // Panel links: a panel name, or a keyword as the run-time spells it.
        {LinkOwner::Label, "@:Two", ""},
        {LinkOwner::Picture, "@:DATALOG", ""},
        {LinkOwner::Label, ">:QUIT", ""},
        {LinkOwner::Picture, "|>STOP ALARM", ""},
        {LinkOwner::Label, "@:ALARM", ""},
        {LinkOwner::Label, "@:quit", PanelMissing},
        {LinkOwner::Label, "@:Nowhere", PanelMissing},
        {LinkOwner::Picture, "|>Nowhere", PanelMissing},
        {LinkOwner::Label, "go @:Two", PanelMissing}, // the run-time follows "@:" only at the start
        {LinkOwner::Label, "@:", PanelMissing},
        // Display links of labels: the exact variable name.
        {LinkOwner::Label, "@=Level", ""},
        {LinkOwner::Label, "@=level", VariableMissing},
        {LinkOwner::Label, "@=Nope", VariableMissing},
        // Toggle links: a Boolean variable; labels with letter case, pictures without.
        {LinkOwner::Label, "Pump", ""},
        {LinkOwner::Label, "pump", VariableMissing},
        {LinkOwner::Picture, "pUMP", ""},
        {LinkOwner::Picture, "Pu", VariableMissing}, // the run-time toggles no variable by a prefix
        {LinkOwner::Picture, "@=Pump", VariableMissing},
        {LinkOwner::Label, "Level", "iOVariable is Integer 16-bit (signed) Not Boolean Data Type"},
        {LinkOwner::Picture, "level", "iOVariable Integer 16-bit (signed) is not Boolean Data Type"},
        {LinkOwner::Label, "Nope", VariableMissing},
        {LinkOwner::Label, "Pump'; DROP TABLE TagVariable; --", VariableMissing},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(linkCheckError(db, QString::fromUtf8(c.text), c.owner), QString::fromUtf8(c.error));
    }
    EXPECT_EQ(count(QStringLiteral("TagVariable")), 2);
}
