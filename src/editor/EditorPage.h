#pragma once
// One page of the editor's page control. The editor fills every page from
// the current panel's rows when it opens and after each panel change
// (loadPage runs while LoadingEditor is set, so change handlers must not
// apply edits then).
//
// A page lays its controls out on body(), which scrolls vertically inside
// the page: the side panel is narrow and not very tall, so a long page
// scrolls rather than squeezing its captions.
#include "editor/EditorContext.h"

#include <QWidget>

class QScrollArea;

namespace qr {

class EditorPage : public QWidget {
    Q_OBJECT
public:
    EditorPage(EditorContext& context, QWidget* parent = nullptr);

    // Fills the page from the current panel's rows.
    virtual void loadPage() = 0;
    // The editor is about to close (the runtime starts again): drop row
    // loaders and anything that holds the tables.
    virtual void closePage() {}
    // The page is left (another page shown, "Run Quantrove"): what was typed
    // into its rows is stored, a new row nobody changed is dropped. A row
    // that cannot be stored throws, and the user stays on the page.
    virtual void leavePage() {}
    // "Create New Panel" made an empty panel: the page shows the values a
    // new row starts with (the pages without such values keep theirs).
    virtual void showNewPanelDefaults() {}

    // Where the page's layout goes.
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    EditorContext& context() { return m_context; }

private:
    EditorContext& m_context;
    QScrollArea* m_scroll;
    QWidget* m_body;
};

} // namespace qr
