#include "editor/pages/LinkCheck.h"

#include "dashboard/WidgetLink.h"
#include "platform/SqlExec.h"

namespace qr {

namespace {

// A panel target as the run-time reads it: a panel of ViewPanel under that
// name, else one of the keywords it knows.
bool panelTargetExists(const QSqlDatabase& db, const QString& target)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelID FROM ViewPanel WHERE caseless(PanelName) = caseless(?) LIMIT 1"), {target});
    if (q.next()) return true;
    return WidgetLink{WidgetLink::Kind::Panel, target}.keyword() != WidgetLink::Keyword::None;
}

struct Variable {
    bool found = false;
    QString DataDisplay;
};

Variable findVariable(const QSqlDatabase& db, const QString& name, bool exactCase)
{
    // A label names its variable exactly; a picture's toggle finds it
    // ignoring letter case, as the toggle at run time does.
    const QString sql = exactCase
        ? QStringLiteral("SELECT DataDisplay FROM TagVariable WHERE Notes = ? COLLATE BINARY ORDER BY Notes, ID LIMIT 1")
        : QStringLiteral("SELECT DataDisplay FROM TagVariable WHERE caseless(Notes) = caseless(?) ORDER BY Notes, ID LIMIT 1");
    QSqlQuery q = execSql(db, sql, {name});
    if (!q.next()) return {};
    return {true, q.value(0).toString()};
}

} // namespace

QString linkCheckError(const QSqlDatabase& db, const QString& text, LinkOwner owner)
{
    if (text.isEmpty()) return {};
    const WidgetLink link = WidgetLink::parse(text);
    switch (link.kind) {
    case WidgetLink::Kind::Panel:
        if (link.malformed || !panelTargetExists(db, link.target)) return PanelNotFoundText;
        return {};
    case WidgetLink::Kind::PopUpLogin:
    case WidgetLink::Kind::PopUp:
        // The pop-up marks open the row's pop-up panel; the text after the
        // mark still has to name a panel.
        if (!panelTargetExists(db, text.mid(2))) return PanelNotFoundText;
        return {};
    case WidgetLink::Kind::Variable:
        break;
    }
    if (owner == LinkOwner::Label && text.contains(QLatin1String("@="))) {
        // A display link: the label shows the value of the variable named
        // exactly so.
        if (!findVariable(db, text.mid(2), true).found) return VariableNotFoundText;
        return {};
    }
    const Variable v = findVariable(db, link.target, owner == LinkOwner::Label);
    if (!v.found) return VariableNotFoundText;
    if (v.DataDisplay != QLatin1String("Boolean")) {
        return owner == LinkOwner::Label
            ? QStringLiteral("iOVariable is ") + v.DataDisplay + QStringLiteral(" Not Boolean Data Type")
            : QStringLiteral("iOVariable ") + v.DataDisplay + QStringLiteral(" is not Boolean Data Type");
    }
    return {};
}

} // namespace qr
