#include "editor/pages/OutboxPage.h"

#include "editor/pages/PageSwitch.h"
#include "notify/AccountPage.h"
#include "platform/ExceptionGuard.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

OutboxPage::OutboxPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    setObjectName(QStringLiteral("PageOutbox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_account = new notify::AccountPage(context.connectionName, this);
    layout->addWidget(m_account, 1);
    auto* backButton = new QPushButton(QStringLiteral("Back"), this);
    backButton->setObjectName(QStringLiteral("OutboxBack"));
    layout->addWidget(backButton, 0, Qt::AlignLeft);
    connect(backButton, &QPushButton::clicked, this, [this] { guarded([this] { back(); }); });
    showEventPage = [this] { showEditorPage(this, QStringLiteral("PageEvent")); };
}

void OutboxPage::open()
{
    m_account->open();
    showEditorPage(this, objectName());
}

void OutboxPage::back()
{
    m_account->post();
    if (showEventPage) showEventPage();
}

} // namespace qr
