/*
 * Builds the outbox page: a notify::AccountPage that fills the body, with a "Back" button below
 * it. open() loads the account edits and then shows this page by its own object name. back() posts
 * the edits and calls showEventPage. The account page's cloud test asks, through
 * currentOutboxAction, for the mail action that is current on the Event page found in the same
 * page control.
 */
#include "editor/pages/OutboxPage.h"

#include "editor/pages/EventPage.h"
#include "editor/pages/PageSwitch.h"
#include "notify/AccountPage.h"
#include "platform/ExceptionGuard.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

OutboxPage::OutboxPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    // showEditorPage and findEditorPage find pages by object name, and open() shows this page
    // through objectName(), so this name must stay as it is.
    setObjectName(QStringLiteral("PageOutbox"));
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    m_account = new notify::AccountPage(context.connectionName, this);
    // the cloud test uploads with the outbox action current on the "Event" page
    m_account->currentOutboxAction = [this]() -> std::optional<notify::CloudTestAction> {
        // There is no action when the Event page is not in the page control that holds this page,
        // when it has no mail rows, or when none is current.
        auto* events = qobject_cast<EventPage*>(findEditorPage(this, QStringLiteral("PageEvent")));
        if (!events) return std::nullopt;
        const TableRows& mails = events->tables().mailActions;
        if (mails.isEmpty() || mails.current() < 0) return std::nullopt;
        return notify::CloudTestAction{mails.value(QStringLiteral("EmailSubject")).toString(),
                                       mails.value(QStringLiteral("CC")).toString(), mails.value(QStringLiteral("BCC")).toString()};
    };
    layout->addWidget(m_account, 1);
    auto* backButton = new QPushButton(QStringLiteral("Back"), this);
    backButton->setObjectName(QStringLiteral("OutboxBack"));
    layout->addWidget(backButton, 0, Qt::AlignLeft);
    connect(backButton, &QPushButton::clicked, this, [this] { guarded([this] { back(); }); });
    // This is the default way back; since it is a public member, it can be replaced before back()
    // is called.
    showEventPage = [this] { showEditorPage(this, QStringLiteral("PageEvent")); };
}

void OutboxPage::open()
{
    m_account->open();
    showEditorPage(this, objectName());
}

void OutboxPage::back()
{
    // The edits are posted first, so they are stored before the Event page is shown.
    m_account->post();
    if (showEventPage) showEventPage();
}

} // namespace qr
