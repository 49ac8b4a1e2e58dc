#pragma once
// The broker page of the editor ("MQTT Broker Confiiguration"): whether the
// built-in broker runs and on which port (TagInit), where it listens, the
// local host's name and address, and the logins of its clients (TagUser). Passwords are
// write-only: a typed password is stored as a salted hash and never shown.
// The settings take effect when the broker is made again (start or
// "Run Quantrove").
#include "editor/EditorPage.h"
#include "platform/TableRows.h"

#include <functional>

class QLineEdit;

namespace qr {

class BrokerPage : public EditorPage {
    Q_OBJECT
public:
    explicit BrokerPage(EditorContext& context, QWidget* parent = nullptr);

    void loadPage() override {}
    // The editor closes: the rows are let go (an unsaved settings edit was
    // asked about when the pages were left).
    void closePage() override;
    // The user rows are left as another row being clicked leaves them; the
    // settings, which only "Save Configuration" stores, are asked about when
    // changed: saved, discarded, or the user stays on the page.
    void leavePage() override;

    // "Broker Config": opens the rows and finds the local host; false (the
    // page is not shown) when its name and address cannot be found.
    bool enter();
    // "Save Configuration": posts the TagInit edit and shows the "Panel" page.
    void save();
    // A new password for a user row, stored as a hash when the row is posted.
    void setPassword(int row, const QString& password);

    TableRows& users() { return m_users; }
    QLineEdit* ipAddress() const { return m_ip; }
    QLineEdit* hostName() const { return m_host; }

    // The local host's name and first address (replaceable in tests).
    std::function<bool(QString& hostName, QString& address, QString& error)> localHost;
    // Shows the editor's "Panel" page; by default the page control's page of that name.
    std::function<void()> showPanelPage;

private:
    TableRows m_users;
    TableRows m_settings;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_listen = nullptr;
};

} // namespace qr
