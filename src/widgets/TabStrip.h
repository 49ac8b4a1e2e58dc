#pragma once
// The tabs of a tab widget as a strip of buttons that wraps onto further
// rows: the tab widget's own bar is hidden, so no page depends on scroll
// arrows to be reached, however narrow the window. A button stands for each
// tab that is shown (a hidden tab gets none); pressing it selects the tab,
// and the button of the current tab stays pressed. The tab widget's own keys
// for the next and the previous tab (Ctrl+Tab, Ctrl+Shift+Tab) go the
// buttons' way: to shown tabs only, and only when the current one may be left.
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QTabWidget;

namespace qr {

class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QTabWidget* tabs, QWidget* parent = nullptr);

    // The button of tab index; none for a hidden tab or a bad index.
    QAbstractButton* button(int index) const;
    QTabWidget* tabs() const { return m_tabs; }
    // Buttons again for the tabs as they are now.
    void rebuild();
    // Asked before a button selects another tab: false keeps the current one.
    std::function<bool(int index)> mayLeave;

    // A widget holding a strip over tabs, to put where tabs would stand.
    static QWidget* over(QTabWidget* tabs, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void follow(int current);
    // Selects tab index if the current one may be left.
    void select(int index);
    // The shown tab `step` (1 or -1) away from the current one, round the end.
    int nextShown(int step) const;

    QTabWidget* m_tabs;
    std::vector<QAbstractButton*> m_buttons; // per tab index
};

} // namespace qr
