#include "shell/EditorWiring.h"

#include "editor/pages/PanelPage.h"

namespace qr {

std::vector<EditorPageMaker> editorPageMakers()
{
    // One line per page, in the page control's order.
    std::vector<EditorPageMaker> pages;
    pages.push_back({QStringLiteral("Panel"), QStringLiteral("PagePanel"), [](EditorContext& c, QWidget* p) { return new PanelPage(c, p); }});
    pages.push_back({QStringLiteral("REST Client"), QStringLiteral("PageRest"), {}});
    pages.push_back({QStringLiteral("  Tag"), QStringLiteral("PageTag"), {}});
    pages.push_back({QStringLiteral("Label"), QStringLiteral("PageLabel"), {}});
    pages.push_back({QStringLiteral("Image"), QStringLiteral("PageImage"), {}});
    pages.push_back({QStringLiteral("Pop-up"), QStringLiteral("PagePopUp"), {}});
    pages.push_back({QStringLiteral("Event"), QStringLiteral("PageEvent"), {}});
    pages.push_back({QString(), QStringLiteral("PageSiren"), {}});
    pages.push_back({QString(), QStringLiteral("PageOutbox"), {}});
    pages.push_back({QString(), QStringLiteral("PageBroker"), {}});
    return pages;
}

} // namespace qr
