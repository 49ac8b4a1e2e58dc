#pragma once
// Where the editor's preview of a pop-up window stands. A pop-up row's
// place is the window's screen place at run time, when the dashboard fills
// the screen from its left edge unscrolled. While the editor is open the
// dashboard starts right of the editor's side panel and may be scrolled, so
// the preview is moved by both, and the place it is closed at is moved back:
// a preview opened and closed without moving stores the same place again.
#include <QPoint>
#include <optional>

namespace qr::editor {

inline constexpr int EditorSidePanelWidth = 352;

// The preview's screen place for a stored place; none (centred on the main
// window) when both are 0. scroll: the dashboard's scroll positions.
inline std::optional<QPoint> previewPlace(int panelLeft, int panelTop, QPoint scroll)
{
    if (panelLeft == 0 && panelTop == 0) return std::nullopt;
    return QPoint(panelLeft - scroll.x() + EditorSidePanelWidth, panelTop - scroll.y());
}

// The stored place of a preview closed at this screen place.
inline QPoint storedPlace(QPoint windowTopLeft, QPoint scroll)
{
    return QPoint(windowTopLeft.x() + scroll.x() - EditorSidePanelWidth, windowTopLeft.y() + scroll.y());
}

} // namespace qr::editor
