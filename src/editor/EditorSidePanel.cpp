#include "editor/EditorSidePanel.h"

#include "editor/layout/DragPages.h"
#include "editor/pages/PageSwitch.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "platform/TableBinding.h"
#include "platform/WheelNeedsFocus.h"
#include "widgets/TabStrip.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qr {

EditorSidePanel::EditorSidePanel(EditorContext& context, const std::vector<EditorPageMaker>& makers, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Run Quantrove"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    QuitButton = new QPushButton(QStringLiteral("Quit Application"), this);
    QuitButton->setObjectName(QStringLiteral("bsSkinButton7"));
    bar->addWidget(Button1);
    bar->addWidget(QuitButton);
    layout->addLayout(bar);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { if (onRun) onRun(); }); });
    connect(QuitButton, &QPushButton::clicked, this, [this] { guarded([this] { if (onQuit) onQuit(); }); });

    for (const EditorPageMaker& m : makers) {
        // A maker that is empty or returns null still yields a plain page, so the tabs and m_pages
        // keep the makers' order and count.
        QWidget* p = m.make ? m.make(m_context, PageControl1) : nullptr;
        if (!p) p = new QWidget(PageControl1);
        p->setObjectName(m.name);
        // a field whose caption leaves it too little room goes below it
        for (QFormLayout* form : p->findChildren<QFormLayout*>()) form->setRowWrapPolicy(QFormLayout::WrapLongRows);
        // Runs after the maker has built the page, so it reaches the tables the page contains.
        keepColumnTitlesWholeIn(p);
        const int index = PageControl1->addTab(p, m.tab);
        // An untabbed page stays in the tab widget, only hidden, so showPage can still select it.
        if (m.tab.isEmpty()) PageControl1->setTabVisible(index, false);
        m_pages.push_back(p);
    }
    // every page with a tab reachable with the mouse at the panel's width
    PageTabs = new TabStrip(PageControl1, this);
    // TabStrip asks this before a tab change: left becomes true only if leaveShownPage returns
    // normally, so a page whose row cannot be stored refuses the change and stays shown.
    PageTabs->mayLeave = [this](int) {
        bool left = false;
        guarded([&] {
            leaveShownPage(PageControl1);
            left = true;
        });
        return left;
    };
    // Placed directly above PageControl1, that is, below the button bar.
    layout->insertWidget(layout->indexOf(PageControl1), PageTabs);
    if (context.dashboard) followLayoutDrags(*this, *context.dashboard);
}

void EditorSidePanel::loadEditorPages()
{
    RunState* st = m_context.state;
    // The event pass starts from nothing when the runtime comes back.
    if (st) {
        QSqlQuery q(m_context.database());
        q.prepare(QStringLiteral("UPDATE TagEvent SET EventAction = 0 WHERE PanelID = ?"));
        q.addBindValue(st->CurrentPanelID);
        q.exec();
        // The flags are raised before any loadPage, so change handlers fired while the pages fill
        // apply nothing; without a state the pages load with no flags and no reset.
        st->SuppressEditorScroll = true;
        st->LoadingEditor = true;
    }
    for (QWidget* p : m_pages)
        if (auto* e = qobject_cast<EditorPage*>(p)) e->loadPage();
}

void EditorSidePanel::leavePages()
{
    // endTyping comes before any page's leavePage; a page that throws stops the walk, and the
    // pages after it are not left.
    endTyping(this);
    for (QWidget* p : m_pages)
        if (auto* e = qobject_cast<EditorPage*>(p)) e->leavePage();
}

void EditorSidePanel::showNewPanelDefaults()
{
    for (QWidget* p : m_pages)
        if (auto* e = qobject_cast<EditorPage*>(p)) e->showNewPanelDefaults();
}

void EditorSidePanel::closePages()
{
    for (QWidget* p : m_pages)
        if (auto* e = qobject_cast<EditorPage*>(p)) e->closePage();
}

// First page with that object name wins; null when none matches.
QWidget* EditorSidePanel::page(const QString& name) const
{
    for (QWidget* p : m_pages)
        if (p->objectName() == name) return p;
    return nullptr;
}

EditorPage* EditorSidePanel::editorPage(const QString& name) const { return qobject_cast<EditorPage*>(page(name)); }

void EditorSidePanel::showPage(const QString& name)
{
    QWidget* p = page(name);
    // addTab placed the page inside the tab widget's QStackedWidget, which is its parent here; an
    // unknown name does nothing.
    if (p) switchEditorPage(qobject_cast<QStackedWidget*>(p->parentWidget()), p);
}

void EditorSidePanel::showFirstPage()
{
    // Sets the index directly, so no leave check runs; with no pages nothing happens.
    if (PageControl1->count() > 0) PageControl1->setCurrentIndex(0);
}

} // namespace qr
