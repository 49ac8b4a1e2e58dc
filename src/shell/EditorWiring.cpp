#include "shell/EditorWiring.h"

#include "editor/pages/PopUpPage.h"
#include "editor/pages/RestClientPage.h"

namespace qr {

std::vector<EditorPageMaker> editorPageMakers()
{
    // One line per page, in the page control's order.
    std::vector<EditorPageMaker> pages;
    pages.push_back({QStringLiteral("Panel"), QStringLiteral("PagePanel"), {}});
    pages.push_back({QStringLiteral("REST Client"), QStringLiteral("PageRest"), [](EditorContext& c, QWidget* p) { return new RestClientPage(c, p); }});
    pages.push_back({QStringLiteral("  Tag"), QStringLiteral("PageTag"), {}});
    pages.push_back({QStringLiteral("Label"), QStringLiteral("PageLabel"), {}});
    pages.push_back({QStringLiteral("Image"), QStringLiteral("PageImage"), {}});
    pages.push_back({QStringLiteral("Pop-up"), QStringLiteral("PagePopUp"), [](EditorContext& c, QWidget* p) { return new PopUpPage(c, p); }});
    pages.push_back({QStringLiteral("Event"), QStringLiteral("PageEvent"), {}});
    pages.push_back({QString(), QStringLiteral("PageSiren"), {}});
    pages.push_back({QString(), QStringLiteral("PageOutbox"), {}});
    pages.push_back({QString(), QStringLiteral("PageBroker"), {}});
    return pages;
}

} // namespace qr
