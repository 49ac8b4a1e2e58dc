#pragma once
// The link a label or picture carries in its Notes text. The markers are
// looked for anywhere in the text, in the order "@:", ">:", "|>", and the
// first one found decides; a text without a marker names the variable the
// press toggles. The run-time follows links through this one reading, and
// the editor's link check uses it too, so a link the check accepts is one
// the run-time follows.
#include <QString>

namespace qr {

struct WidgetLink {
    enum class Kind {
        Panel,       // "@:": a panel name or a keyword
        PopUpLogin,  // ">:": the row's pop-up panel, after a login when panels are locked
        PopUp,       // "|>": the row's pop-up panel without a login
        Variable,    // no marker: the variable the press toggles
    };
    // What a panel link's target names when it is no panel.
    enum class Keyword { None, DataLog, AlarmLog, Quit };

    Kind kind = Kind::Variable;
    // Panel: the text from its third character on. Variable: the whole text.
    QString target;
    // A panel link whose marker does not open the text, or that names
    // nothing: it is not followed.
    bool malformed = false;

    // The keyword of a panel link's target, compared exactly ("DATALOG",
    // "ALARM", and "QUIT" or "STOP ALARM" for the quit command); asked only
    // when no panel has that name. Any other target names a missing panel.
    Keyword keyword() const;

    static WidgetLink parse(const QString& notes);
};

} // namespace qr
