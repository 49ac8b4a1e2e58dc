#pragma once
// The pages of the editor's page control in their order. Tab titles are the
// captions the operators know; a page whose maker is empty is not built yet
// and shows an empty page under its tab.
#include "editor/EditorPage.h"

#include <QString>
#include <functional>
#include <vector>

namespace qr {

struct EditorPageMaker {
    QString tab;       // "Panel", "REST Client", "  Tag", "Label", "Image", "Pop-up", "Event"; empty for pages without a tab
    QString name;      // object name of the page (found by name in tests)
    std::function<EditorPage*(EditorContext&, QWidget* parent)> make;
};

} // namespace qr
