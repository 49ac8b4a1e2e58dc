/*
 * Reads the marker of a Notes text into a WidgetLink, and names the keyword a panel link targets.
 */
#include "dashboard/WidgetLink.h"

namespace qr {

WidgetLink WidgetLink::parse(const QString& notes)
{
    WidgetLink l;
    if (const int at = notes.indexOf(QLatin1String("@:")); at >= 0) {
        l.kind = Kind::Panel;
        // The target is cut from the third character even when "@:" sits later, so "x@:Main"
        // yields ":Main"; such a link is marked malformed.
        l.target = notes.mid(2);
        l.malformed = at != 0 || l.target.isEmpty();
        return l;
    }
    if (notes.contains(QLatin1String(">:"))) {
        l.kind = Kind::PopUpLogin;
        return l;
    }
    if (notes.contains(QLatin1String("|>"))) {
        l.kind = Kind::PopUp;
        return l;
    }
    l.target = notes;
    return l;
}

WidgetLink::Keyword WidgetLink::keyword() const
{
    // Links of any other kind have no keyword.
    if (kind != Kind::Panel) return Keyword::None;
    if (target == QLatin1String("DATALOG")) return Keyword::DataLog;
    if (target == QLatin1String("ALARM")) return Keyword::AlarmLog;
    if (target == QLatin1String("QUIT") || target == QLatin1String("STOP ALARM")) return Keyword::Quit;
    return Keyword::None;
}

} // namespace qr
