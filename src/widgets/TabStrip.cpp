/*
 * Replaces a QTabWidget's own bar with checkable tool buttons in a wrapping layout, one for each
 * visible tab, kept in m_buttons by tab index with null for hidden tabs. Button clicks and
 * Ctrl+Tab keys both go through select, which asks mayLeave before switching pages; follow then
 * presses the button of whichever tab is current. The strip tracks currentChanged, but tabs that
 * are added, removed or hidden need an explicit call to rebuild.
 */
#include "widgets/TabStrip.h"

#include "widgets/FlowLayout.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qr {

TabStrip::TabStrip(QTabWidget* tabs, QWidget* parent) : QWidget(parent), m_tabs(tabs)
{
    setObjectName(tabs->objectName() + QStringLiteral("Strip"));
    new FlowLayout(this, 2);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height for width set, the layout can give the wrapped rows a height to fit the width it
    // is offered.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    tabs->tabBar()->hide();
    connect(tabs, &QTabWidget::currentChanged, this, &TabStrip::follow);
    // The filter sees Ctrl+Tab before the tab widget does, so the tab widget's own switching never
    // runs.
    tabs->installEventFilter(this);
    rebuild();
}

QAbstractButton* TabStrip::button(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void TabStrip::rebuild()
{
    for (QAbstractButton* b : m_buttons) delete b;
    // Every tab index gets a slot, so button(i) lines up with the tab widget's indexes even where
    // hidden tabs leave nulls.
    m_buttons.assign(size_t(m_tabs->count()), nullptr);
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (!m_tabs->isTabVisible(i)) continue;
        auto* b = new QToolButton(this);
        b->setText(m_tabs->tabText(i));
        b->setObjectName(m_tabs->widget(i)->objectName() + QStringLiteral("Tab"));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The index is fixed when the button is made, so reordering tabs without calling rebuild
        // makes clicks select the wrong page.
        connect(b, &QToolButton::clicked, this, [this, i] { select(i); });
        layout()->addWidget(b);
        m_buttons[size_t(i)] = b;
    }
    follow(m_tabs->currentIndex());
    updateGeometry();
}

void TabStrip::select(int index)
{
    // Reselecting the current tab, or having no mayLeave set, always passes; otherwise mayLeave
    // decides.
    if (index == m_tabs->currentIndex() || !mayLeave || mayLeave(index)) m_tabs->setCurrentIndex(index);
    follow(m_tabs->currentIndex()); // a refused change leaves the current one pressed
}

int TabStrip::nextShown(int step) const
{
    const int count = m_tabs->count();
    int at = m_tabs->currentIndex();
    for (int pass = 0; pass < count; ++pass) {
        // Adding count keeps the value non-negative when stepping back: from tab 0 of 4, a step of
        // -1 gives 3.
        at = (at + step + count) % count;
        if (m_tabs->isTabVisible(at) && m_tabs->isTabEnabled(at)) return at;
    }
    // When no other tab is both visible and enabled, the current tab stays.
    return m_tabs->currentIndex();
}

bool TabStrip::eventFilter(QObject* watched, QEvent* e)
{
    // The tab widget would switch by itself, past the question whether the
    // page may be left and onto tabs that have no button.
    if (watched == m_tabs && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            if (m_tabs->count() > 1)
                select(nextShown(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? -1 : 1));
            // The key is consumed even when there is a single tab, so the tab widget never handles
            // it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TabStrip::follow(int current)
{
    for (int i = 0; i < int(m_buttons.size()); ++i)
        if (m_buttons[size_t(i)]) m_buttons[size_t(i)]->setChecked(i == current);
}

QWidget* TabStrip::over(QTabWidget* tabs, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(tabs->objectName() + QStringLiteral("Box"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new TabStrip(tabs, box));
    // A stretch of 1 gives the pages all the spare height, and the strip keeps its own.
    layout->addWidget(tabs, 1);
    return box;
}

} // namespace qr
