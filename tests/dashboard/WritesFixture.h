#pragma once
// A dashboard host with the toggles plugged in, the write paths behind them,
// scripted dialogs and recorded notices. Peers (device, broker) are added by
// the tests that need them.
#include "dashboard/DashboardFixture.h"
#include "dashboard/OperatorClicks.h"
#include "dashboard/ToggleWrites.h"
#include "platform/DdeClient.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "registry/DdeVariables.h"
#include "registry/WritePaths.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>

namespace qr::test {

class WritesFixture : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One')"));
        Dialogs::install(dialogs);
        Notices::install(notices);
        conversation = std::make_unique<LocalDdeClient>();
        dde = std::make_unique<DdeVariables>(registry, *conversation);
        writes.setDde(dde.get());
        toggles = ToggleWrites::install(*host, writes, [this] { return enableEvent; });
    }
    void TearDown() override
    {
        clicks.reset();
        toggles.reset();
        dde.reset();
        conversation.reset();
        DashboardFixture::TearDown();
        Dialogs::install(nullptr);
        Notices::install(nullptr);
    }

    // A left press and release, as the operator makes them.
    static void press(QWidget* w)
    {
        ASSERT_TRUE(w);
        const QPointF at(3, 3);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
    }

    // Answers the next modal dialog named `name` (e.g. "Form29") when it
    // shows: `act` fills it in and presses its buttons, as the operator
    // would. The dialog is cancelled if it is still open afterwards.
    template <class Dialog>
    void onModal(const QString& name, std::function<void(Dialog&)> act)
    {
        auto* poll = new QTimer(window.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != name) return;
            poll->stop();
            poll->deleteLater();
            const QPointer<Dialog> alive(d);
            act(*d);
            if (alive && alive->isVisible()) alive->reject();
        });
        poll->start();
    }

    // The presses of labels, pictures and value boxes, the right click and
    // the choosing inputs, with the windows a test records.
    void installClicks(ClickWindows w = {}) { clicks = OperatorClicks::install(*host, writes, toggles, std::move(w)); }

    // A press, then its deferred click, run to its end (with any dialog it
    // opened answered). The click runs off a short timer, which a loaded
    // machine may fire well after its interval: wait for it to have fired.
    void click(QWidget* w)
    {
        press(w);
        settle(OperatorClicks::ClickDelayMs + 40);
        if (!clicks) return;
        QElapsedTimer waited;
        waited.start();
        while ((clicks->TmClick.isActive() || clicks->ImClick.isActive() || clicks->EdClick.isActive())
               && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Lets queued events and timers run for `ms` milliseconds.
    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // One item of panel 1 for variable `name`: a radio item (Boolean output)
    // and a toggle switch. The TagName column is the editor's.
    void item(int id, const QString& name, const QString& dataType, bool readOnly = false,
              const QString& scaling = {}, const QString& itemName = {})
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataType, DataDisplay, ReadOnly, Scaling, ItemName, "
            "EnableOutput, EnableGauge, GaugeType, TagFontColor, TagBackgroundColor, PosX, PosY, TagWidth, TagHeight, "
            "GaugeX, GaugeY) VALUES (1, ?, ?, ?, ?, 'Boolean', ?, ?, ?, 1, 1, 'Toggle Switch', 111, 222, 10, ?, 80, 16, "
            "200, ?)"));
        for (const QVariant& v : QVariantList{id, QStringLiteral("ItemTagData%1").arg(id), name, dataType, readOnly ? 1 : 0,
                                             scaling, itemName, id * 40, id * 40})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // An item of panel 1 shown as a value box (a combo box for a choice
    // list, a date picker for an editable date), writable.
    void valueBox(int id, const QString& name, const QString& dataType, const QString& defaultData = QStringLiteral("0"),
                  const QString& display = QStringLiteral("Integer"))
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataType, DataDisplay, ItemName, "
                                 "DefaultData, ReadOnly, EnableOutput, EnableGauge, PosX, PosY, TagWidth, TagHeight, IDPanel, "
                                 "PanelHeight, PanelWidth) VALUES (1, ?, ?, ?, ?, ?, '', ?, 0, 1, 0, 100, ?, 60, 24, 12, "
                                 "300, 400)"));
        for (const QVariant& v : QVariantList{id, QStringLiteral("ItemTagData%1").arg(id), name, dataType, display,
                                             defaultData, 40 * id})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QRadioButton* radio(int id) const { return widget<QRadioButton>(QStringLiteral("ItemTagData%1").arg(id)); }
    QWidget* toggleSwitch(int id) const { return widget<QWidget>(QStringLiteral("Gauge%1").arg(id)); }
    QString value(const QString& name) const { return registry.IsiData(registry.indexOf(name)); }

    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    std::unique_ptr<LocalDdeClient> conversation;
    std::unique_ptr<DdeVariables> dde;
    WritePaths writes{registry};
    std::shared_ptr<ToggleWrites> toggles;
    std::shared_ptr<OperatorClicks> clicks;
    bool enableEvent = false;
};

} // namespace qr::test
