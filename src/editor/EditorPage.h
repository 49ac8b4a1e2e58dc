#pragma once
// One page of the editor's page control. The editor fills every page from
// the current panel's rows when it opens and after each panel change
// (loadPage runs while LoadingEditor is set, so change handlers must not
// apply edits then).
#include "editor/EditorContext.h"

#include <QWidget>

namespace qr {

class EditorPage : public QWidget {
    Q_OBJECT
public:
    EditorPage(EditorContext& context, QWidget* parent = nullptr) : QWidget(parent), m_context(context) {}

    // Fills the page from the current panel's rows.
    virtual void loadPage() = 0;
    // The editor is about to close (the runtime starts again): drop row
    // loaders and anything that holds the tables.
    virtual void closePage() {}

protected:
    EditorContext& context() { return m_context; }

private:
    EditorContext& m_context;
};

} // namespace qr
