#pragma once
// "Clone From Other Panel": fills the panel being edited, which must be
// empty, with copies of another panel's REST grids, items, labels and
// pictures and takes over its background colour.
#include <functional>

namespace qr {

struct EditorContext;

inline constexpr char NotEmptyPanelText[] = "This is Not Empty Panel..";

// choosePanel shows the panel list with its OK button captioned "Clone
// Panel" and returns the chosen PanelID, or 0 when it was not closed with
// OK. Returns true when rows were copied (the dashboard and the editor pages
// have then been rebuilt through the context's hooks).
bool cloneFromOtherPanel(EditorContext& context, const std::function<int()>& choosePanel);

} // namespace qr
