#pragma once
// Panel1, the editor's side panel: a button bar with "Run Quantrove" and
// "Quit Application" above PageControl1, whose pages are made in order from
// the page makers. Pages without a tab stay hidden until something shows
// them; a page whose maker is empty is an empty page under its tab.
#include "editor/EditorPages.h"

#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QTabWidget;

namespace qr {
class TabStrip;
}

namespace qr {

class EditorSidePanel : public QWidget {
    Q_OBJECT
public:
    EditorSidePanel(EditorContext& context, const std::vector<EditorPageMaker>& makers, QWidget* parent = nullptr);

    QPushButton* Button1 = nullptr;    // "Run Quantrove"
    QPushButton* QuitButton = nullptr; // "Quit Application"
    QTabWidget* PageControl1 = nullptr;
    TabStrip* PageTabs = nullptr; // PageControl1's tabs, wrapping onto further rows

    std::function<void()> onRun;  // Button1Click
    std::function<void()> onQuit; // the quit command

    // LoadEditorPages: the panel's events are marked as not running, then
    // every page is filled from the current panel's rows in the page
    // control's order, with LoadingEditor and SuppressEditorScroll set (the
    // caller clears them when the editor is ready).
    void loadEditorPages();
    // After "Create New Panel": every page shows the values a new row starts with.
    void showNewPanelDefaults();
    // Each page lets go of its tables before the runtime starts again.
    void closePages();
    // Every page is left as another page being shown leaves it; throws when
    // a row cannot be stored ("Run Quantrove" is refused then).
    void leavePages();

    // The page of that object name (a built page or the empty stand-in).
    QWidget* page(const QString& name) const;
    EditorPage* editorPage(const QString& name) const;
    // Selects a page, also one without a tab (the siren settings), once the
    // page shown is left (which may throw: the page stays).
    void showPage(const QString& name);
    // The first page ("Panel"), without leaving the page shown: the editor
    // has just filled its pages, or "Run Quantrove" has left them all.
    void showFirstPage();

private:
    EditorContext& m_context;
    std::vector<QWidget*> m_pages;
};

} // namespace qr
