#include "editor/EditorPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qr {

EditorPage::EditorPage(EditorContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The page is as wide as the panel; only its height may exceed it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("PageBody"));
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll);
}

} // namespace qr
