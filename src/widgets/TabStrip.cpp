#include "widgets/TabStrip.h"

#include "widgets/FlowLayout.h"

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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    tabs->tabBar()->hide();
    connect(tabs, &QTabWidget::currentChanged, this, &TabStrip::follow);
    rebuild();
}

QAbstractButton* TabStrip::button(int index) const
{
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void TabStrip::rebuild()
{
    for (QAbstractButton* b : m_buttons) delete b;
    m_buttons.assign(size_t(m_tabs->count()), nullptr);
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (!m_tabs->isTabVisible(i)) continue;
        auto* b = new QToolButton(this);
        b->setText(m_tabs->tabText(i));
        b->setObjectName(m_tabs->widget(i)->objectName() + QStringLiteral("Tab"));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (i == m_tabs->currentIndex() || !mayLeave || mayLeave(i)) m_tabs->setCurrentIndex(i);
            follow(m_tabs->currentIndex()); // a refused change leaves the current one pressed
        });
        layout()->addWidget(b);
        m_buttons[size_t(i)] = b;
    }
    follow(m_tabs->currentIndex());
    updateGeometry();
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
    layout->addWidget(tabs, 1);
    return box;
}

} // namespace qr
