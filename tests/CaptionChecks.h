#pragma once
// The checks the screenshot programs make on what the operator sees, in a
// real X server: every caption shown (label, button, check box, tab, group
// title, table column title) has the room its text needs and lies inside its
// window; a table's last column that stretches to the view's edge ends
// there; a window lies on the screen. And the operator's own ways to a page
// or a window: a click where the click lands on the screen. A fault is
// printed and kept in `failures`; screenshots go to a folder of the build
// under artifacts/ named by the program and the screen's size.
#include "widgets/ReflectionLabel.h"
#include "widgets/TabStrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace qr::test {

inline QStringList failures;
// The folder under the build's artifacts/ the screenshots go to.
inline QString shotFolder = QStringLiteral("screens");

inline void fail(const QString& what)
{
    failures << what;
    std::fprintf(stderr, "%s\n", qPrintable(what));
}

inline QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

// The width the caption of w needs, and its text; 0 for a widget without one.
inline int neededWidth(const QWidget* w, QString* text)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty()) return 0;
        *text = l->text();
        if (!l->wordWrap()) return l->sizeHint().width();
        // a caption that wraps needs its longest word (and its lines' height, checked apart)
        const QString plain = Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        int longest = 0;
        for (const QString& word : plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            longest = std::max(longest, l->fontMetrics().horizontalAdvance(word));
        if (longest == 0) return 0;
        return longest + 2 * (l->margin() + l->frameWidth()) + std::max(0, l->indent());
    }
    if (auto* r = qobject_cast<const ReflectionLabel*>(w)) {
        if (r->text().isEmpty()) return 0;
        *text = r->text();
        return r->sizeHint().width();
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return 0;
        *text = g->title();
        return g->fontMetrics().horizontalAdvance(g->title()) + 12;
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QString t = b->text();
        t.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        if (t.trimmed().isEmpty()) return 0;
        *text = t;
        // a caption that wraps needs its longest word (and its lines' height, checked apart)
        if (b->hasHeightForWidth()) return b->minimumSizeHint().width();
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return b->sizeHint().width();
        // a push or tool button: the text and a little margin (a button's
        // size hint asks for more than its text needs)
        return b->fontMetrics().horizontalAdvance(t) + 6;
    }
    return 0;
}

// Every caption shown under root must fit its widget, and the widget must
// lie within the width of each widget around it up to the side panel (a
// page is as wide as the panel; only its height scrolls).
inline void checkCaptions(QWidget* root, QWidget* panel, const QString& where)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisibleTo(panel) || w->width() <= 0) continue;
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->orientation() == Qt::Horizontal) {
            // a column as wide as its title at least
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                const QString title = header->model() ? header->model()->headerData(i, Qt::Horizontal).toString() : QString();
                if (title.isEmpty()) continue;
                // a title is shown as written: where it is long the header wraps it
                if (title.contains(QLatin1Char('\n')))
                    fail(QStringLiteral("%1: column title \"%2\" of %3 carries a line break of its own")
                             .arg(where, title, w->parentWidget() ? w->parentWidget()->objectName() : QString()));
                const bool wraps = (int(header->defaultAlignment()) & int(Qt::TextWordWrap)) != 0;
                const int lines = wraps ? header->fontMetrics()
                                              .boundingRect(QRect(0, 0, std::max(1, header->sectionSize(i) - 8), 1 << 20),
                                                            Qt::AlignCenter | Qt::TextWordWrap, title)
                                              .height()
                                        : header->fontMetrics().height();
                if (header->height() < lines)
                    fail(QStringLiteral("%1: column title \"%2\" of %3 is cut: its lines need %4 pixels of height, the header has %5")
                             .arg(where, title, w->parentWidget() ? w->parentWidget()->objectName() : QString())
                             .arg(lines)
                             .arg(header->height()));
                if (header->sectionSize(i) < header->sectionSizeHint(i))
                    fail(QStringLiteral("%1: column \"%2\" of %3 is cut: needs %4 pixels, has %5")
                             .arg(where, title, w->parentWidget() ? w->parentWidget()->objectName() : QString())
                             .arg(header->sectionSizeHint(i))
                             .arg(header->sectionSize(i)));
            }
            // a last column that stretches to the view's edge ends there: the
            // columns fit the view, none of them cut at its edge
            if (header->stretchLastSection() && header->length() > header->width())
                fail(QStringLiteral("%1: the columns of %2 need %3 pixels, the view shows %4: the last title is cut at its edge")
                         .arg(where, w->parentWidget() ? w->parentWidget()->objectName() : QString())
                         .arg(header->length())
                         .arg(header->width()));
            continue;
        }
        QString text;
        const int need = neededWidth(w, &text);
        if (need == 0) continue;
        if (need > w->width())
            fail(QStringLiteral("%1: %2 is cut: needs %3 pixels, has %4").arg(where, describe(w, text)).arg(need).arg(w->width()));
        if (w->hasHeightForWidth() && w->height() < w->heightForWidth(w->width()))
            fail(QStringLiteral("%1: %2 is cut: its lines need %3 pixels of height, it has %4")
                     .arg(where, describe(w, text))
                     .arg(w->heightForWidth(w->width()))
                     .arg(w->height()));
        for (QWidget* c = w; c && c != panel; c = c->parentWidget()) {
            QWidget* p = c->parentWidget();
            if (!p) break;
            const int left = w->mapTo(p, QPoint(0, 0)).x();
            if (left < 0 || left + w->width() > p->width()) {
                fail(QStringLiteral("%1: %2 reaches past the edge of %3 (%4..%5 of %6)")
                         .arg(where, describe(w, text), QLatin1String(p->metaObject()->className()))
                         .arg(left)
                         .arg(left + w->width())
                         .arg(p->width()));
                break;
            }
        }
    }
}


// A window has the room to show its tables' titles whole: a column that
// begins inside its view but runs past the view's edge (the view scrolled to
// its start) must show its whole title before the edge. (A side-panel page is
// as narrow as the panel, and a list there may scroll sideways. So may a
// list of a window that already takes the screen's whole width, as on a
// 1024 x 768 panel PC: there is no more room to give it.)
inline void checkTitlesAtViewEdges(QWidget* root, const QString& where)
{
    const bool screenWide = root->window()->frameGeometry().width() >= QGuiApplication::primaryScreen()->availableGeometry().width();
    QList<QHeaderView*> headers = root->findChildren<QHeaderView*>();
    for (QHeaderView* header : headers) {
        if (header->orientation() != Qt::Horizontal || !header->isVisibleTo(root) || header->width() <= 0) continue;
        auto* view = qobject_cast<QAbstractScrollArea*>(header->parentWidget());
        if (screenWide && view && view->horizontalScrollBar()->isVisible()) continue;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString title = header->model() ? header->model()->headerData(i, Qt::Horizontal).toString() : QString();
            const int left = header->sectionViewportPosition(i);
            const int shown = header->width() - left;
            if (title.isEmpty() || left < 0 || shown <= 0 || left + header->sectionSize(i) <= header->width()) continue;
            if (shown < header->sectionSizeHint(i))
                fail(QStringLiteral("%1: the title of column \"%2\" of %3 is cut at the edge of its view: "
                                    "%4 of the %5 pixels it needs are shown")
                         .arg(where, title, header->parentWidget() ? header->parentWidget()->objectName() : QString())
                         .arg(shown)
                         .arg(header->sectionSizeHint(i)));
        }
    }
}

// A click where the operator would click: w must be shown on top at its
// centre (after scrolling its page to it); the click goes to the window.
inline bool clickOnScreen(QWidget* w, const QString& what, Qt::MouseButton button = Qt::LeftButton)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w);
    QCoreApplication::processEvents();
    if (!w->isVisible()) {
        fail(what + QStringLiteral(" is not shown"));
        return false;
    }
    const QPoint centre = w->mapToGlobal(w->rect().center());
    QWidget* top = QApplication::widgetAt(centre);
    if (!QGuiApplication::primaryScreen()->geometry().contains(centre) || !(top == w || w->isAncestorOf(top))) {
        fail(what + QStringLiteral(" cannot be clicked: something else is at its place"));
        return false;
    }
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), button, {}, window->mapFromGlobal(centre));
    QCoreApplication::processEvents();
    return true;
}

// The clickable place of tab i: its button in the strip, or the tab of the
// tab widget's own bar where that bar shows it.
inline bool clickTab(QTabWidget* tabs, int i, const QString& what)
{
    for (TabStrip* strip : tabs->window()->findChildren<TabStrip*>())
        if (QAbstractButton* b = strip->button(i); b && strip->tabs() == tabs) return clickOnScreen(b, what);
    QTabBar* bar = tabs->tabBar();
    const QRect r = bar->tabRect(i);
    if (!bar->isVisible() || r.isEmpty() || !bar->rect().contains(r)) {
        fail(what + QStringLiteral(" has no tab that can be clicked"));
        return false;
    }
    QWidget* window = bar->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(window, r.center()));
    QCoreApplication::processEvents();
    return true;
}

inline void shoot(const QString& name)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString folder =
        QStringLiteral(QR_BINARY_DIR "/artifacts/%1/%2x%3").arg(shotFolder).arg(screen.width()).arg(screen.height());
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Every inner tab widget shown on the page: each of its pages by a click on
// its tab, the captions checked on each (inner tabs within inner pages too).
inline void walkInnerTabs(QWidget* page, QWidget* panel, const QString& where, int depth = 0)
{
    if (depth > 3) return;
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(panel)) continue;
        // only the tab widgets directly in this page (nested ones are walked from their own page)
        bool nested = false;
        for (QWidget* p = tabs->parentWidget(); p && p != page; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p)) nested = true;
        if (nested) continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i)) continue;
            const QString inner = where + QStringLiteral(" / ") + tabs->tabText(i).trimmed();
            if (!clickTab(tabs, i, inner)) continue;
            if (tabs->currentIndex() != i) {
                fail(inner + QStringLiteral(": the click on its tab did not show it"));
                continue;
            }
            checkCaptions(tabs->widget(i), panel, inner);
            walkInnerTabs(tabs->widget(i), panel, inner, depth + 1);
        }
        tabs->setCurrentIndex(0);
    }
}

// Clicks the tabs of the inner tab widgets under root that hold w, the
// outermost first, so that w is shown.
inline void showTabsHolding(QWidget* w, QWidget* root, const QString& what)
{
    QList<QPair<QTabWidget*, int>> path;
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        QWidget* stack = p->parentWidget();
        if (auto* inner = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr))
            if (inner->indexOf(p) >= 0) path.prepend({inner, inner->indexOf(p)});
    }
    for (const auto& [inner, index] : path) clickTab(inner, index, QStringLiteral("the tab holding ") + what);
}

// The button under root named key: by object name, or by the caption the
// operator reads on it.
inline QAbstractButton* findButton(QWidget* root, const QString& key)
{
    const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        if (b->objectName() == key) return b;
    for (QAbstractButton* b : buttons)
        if (b->text().remove(QLatin1Char('&')).trimmed() == key.trimmed()) return b;
    return nullptr;
}

inline QWidget* shownWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

inline QString fileNameOf(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
}


// The window w as the operator meets it: on the screen, its captions whole,
// its inner tabs each shown and checked alike.
inline void checkWindow(QWidget* w, const QString& where, const char* name)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (!screen.contains(w->frameGeometry()))
        fail(QStringLiteral("%1: the window (%2,%3 %4x%5) reaches past the screen")
                 .arg(where)
                 .arg(w->frameGeometry().x())
                 .arg(w->frameGeometry().y())
                 .arg(w->frameGeometry().width())
                 .arg(w->frameGeometry().height()));
    checkCaptions(w, w, where);
    checkTitlesAtViewEdges(w, where);
    shoot(QLatin1String(name));
    walkInnerTabs(w, w, where);
}

} // namespace qr::test
