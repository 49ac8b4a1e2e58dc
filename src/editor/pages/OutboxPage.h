#pragma once
// The outbox account page (no tab; opened by "Edit eMail Account" on the
// Event page): the account edits and "Test Account Settings" of the one
// MailConfig row every outbox channel uses. Opening it makes the row with
// its defaults when there is none.
#include "editor/EditorPage.h"

#include <functional>

namespace qr {

namespace notify {
class AccountPage;
}

class OutboxPage : public EditorPage {
    Q_OBJECT
public:
    explicit OutboxPage(EditorContext& context, QWidget* parent = nullptr);

    // The row does not depend on the panel: nothing to fill until the page is opened.
    void loadPage() override {}

    // bsSkinButton1Click: the first MailConfig row (made when there is none)
    // into the edits, then the page is shown.
    void open();
    // "Back": posts the edits and goes back to the "Event" page.
    void back();

    notify::AccountPage* account() const { return m_account; }

    // Shows the editor's "Event" page; by default the page control's page of that name.
    std::function<void()> showEventPage;

private:
    notify::AccountPage* m_account = nullptr;
};

} // namespace qr
