/*
 * Lists the editor's pages in the order the page control shows them. Each entry has a caption, an
 * object name and a lambda that builds the page on the shared editor context under the given
 * parent. Moving a line here moves that page in the control.
 */
#include "shell/EditorWiring.h"

#include "editor/pages/BrokerPage.h"
#include "editor/pages/EventPage.h"
#include "editor/pages/ImagePage.h"
#include "editor/pages/ItemPage.h"
#include "editor/pages/LabelPage.h"
#include "editor/pages/OutboxPage.h"
#include "editor/pages/PanelPage.h"
#include "editor/pages/PopUpPage.h"
#include "editor/pages/RestClientPage.h"
#include "editor/pages/SirenPage.h"

namespace qr {

std::vector<EditorPageMaker> editorPageMakers()
{
    // One line per page, in the page control's order.
    std::vector<EditorPageMaker> pages;
    pages.push_back({QStringLiteral("Panel"), QStringLiteral("PagePanel"), [](EditorContext& c, QWidget* p) { return new PanelPage(c, p); }});
    pages.push_back({QStringLiteral("REST Client"), QStringLiteral("PageRest"), [](EditorContext& c, QWidget* p) { return new RestClientPage(c, p); }});
    // The leading spaces in this caption are part of the text and are kept as written.
    pages.push_back({QStringLiteral("  Tag"), QStringLiteral("PageTag"), [](EditorContext& c, QWidget* p) -> EditorPage* { return new ItemPage(c, p); }});
    pages.push_back({QStringLiteral("Label"), QStringLiteral("PageLabel"), [](EditorContext& c, QWidget* p) -> EditorPage* { return new LabelPage(c, p); }});
    pages.push_back({QStringLiteral("Image"), QStringLiteral("PageImage"), [](EditorContext& c, QWidget* p) -> EditorPage* { return new ImagePage(c, p); }});
    pages.push_back({QStringLiteral("Pop-up"), QStringLiteral("PagePopUp"), [](EditorContext& c, QWidget* p) { return new PopUpPage(c, p); }});
    pages.push_back({QStringLiteral("Event"), QStringLiteral("PageEvent"), [](EditorContext& c, QWidget* p) { return new EventPage(c, p); }});
    // The last three pages carry only an object name and no caption.
    pages.push_back({QString(), QStringLiteral("PageSiren"), [](EditorContext& c, QWidget* p) { return new SirenPage(c, p); }});
    pages.push_back({QString(), QStringLiteral("PageOutbox"), [](EditorContext& c, QWidget* p) { return new OutboxPage(c, p); }});
    pages.push_back({QString(), QStringLiteral("PageBroker"), [](EditorContext& c, QWidget* p) { return new BrokerPage(c, p); }});
    return pages;
}

} // namespace qr
