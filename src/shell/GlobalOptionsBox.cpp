/*
 * Builds the options page as one widget: a check box for each TagInitFlags member, a save button
 * and two credential edits. The check-box handlers, the refill and the save handler share one
 * Edit. The first toggle after a refill copies the window's live flags, and each toggle sets its
 * own member in that copy. A Show event refills the boxes from the live flags and drops the copy.
 * "Save Configuration" passes the copy to saveConfiguration only when something was toggled since
 * the page was last shown or saved.
 */
#include "shell/GlobalOptionsBox.h"

#include "platform/ExceptionGuard.h"
#include "shell/MainWindow.h"
#include "shell/ShellOptions.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace qr {

QWidget* makeGlobalOptionsBox(MainWindow& w, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("GlobalOptions"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);

    // The check boxes edit a copy of the options; "Save Configuration"
    // stores it only once something was changed.
    struct Edit {
        TagInitFlags flags;
        bool editing = false;
    };
    auto edit = std::make_shared<Edit>();
    struct Option {
        const char* caption;
        bool TagInitFlags::*flag;
        const char* name;
    };
    const Option options[] = {
        {"Display Last Alarm at top panel", &TagInitFlags::ShowDateTime, "cbShowDateTime"},
        {"Can not publish data to MQTT Broker", &TagInitFlags::EditModbus, "cbEditModbus"},
        {"Show message before write ON/OFF", &TagInitFlags::EnableEvent, "cbEnableEvent"},
        {"Protect edit panel with password", &TagInitFlags::LockPanel, "cbLockPanel"},
        {"Show News Ticker", &TagInitFlags::ShowNewsTicker, "cbShowNewsTicker"},
        {"Show Menu", &TagInitFlags::ShowMenu, "cbShowMenu"},
        {"Hide Bottom Panel", &TagInitFlags::HideBottomPanel, "cbHideBottomPanel"},
    };
    std::vector<std::pair<QCheckBox*, bool TagInitFlags::*>> boxes;
    for (const Option& o : options) {
        auto* c = new QCheckBox(QString::fromLatin1(o.caption), box);
        c->setObjectName(QLatin1String(o.name));
        layout->addWidget(c);
        boxes.emplace_back(c, o.flag);
        // The copy is taken at the first toggle rather than when the page is built, so untoggled
        // members carry the live values of that moment when saved.
        QObject::connect(c, &QCheckBox::toggled, box, [edit, flag = o.flag, &w](bool on) {
            if (!edit->editing) {
                edit->flags = w.TagInitFlags_;
                edit->editing = true;
            }
            edit->flags.*flag = on;
        });
    }
    // Shown again from the run-time copies whenever the page is shown.
    class Refill : public QObject {
    public:
        std::function<void()> fill;
        using QObject::QObject;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show) fill();
            // Returning false lets the Show event go on to the box itself.
            return false;
        }
    };
    auto* refill = new Refill(box);
    refill->fill = [boxes, edit, &w] {
        for (const auto& [c, flag] : boxes) {
            // Without the blocker, each setChecked here would fire toggled, start a copy and mark
            // the page edited although nothing changed.
            const QSignalBlocker quiet(c);
            c->setChecked(w.TagInitFlags_.*flag);
        }
        edit->editing = false;
    };
    // Filled once here as well, so the boxes are right before the first Show.
    refill->fill();
    box->installEventFilter(refill);

    auto* save = new QPushButton(QStringLiteral("Save Configuration"), box);
    save->setObjectName(QStringLiteral("Label77"));
    save->setFlat(true);
    layout->addWidget(save);
    QObject::connect(save, &QPushButton::clicked, box, [edit, &w] {
        guarded([&] {
            // With nothing toggled since the last refill or save, the click writes nothing.
            if (!edit->editing) return;
            saveConfiguration(w, &edit->flags);
            edit->editing = false;
        });
    });

    auto* credentials = new QFormLayout;
    auto* user = new QLineEdit(w.EditorCredentials.UserName, box);
    user->setObjectName(QStringLiteral("eUser"));
    auto* password = new QLineEdit(w.EditorCredentials.Password, box);
    password->setObjectName(QStringLiteral("ePassword"));
    password->setEchoMode(QLineEdit::Password);
    credentials->addRow(QStringLiteral("User Name :"), user);
    credentials->addRow(QStringLiteral("Password :"), password);
    layout->addLayout(credentials);
    // Leaving either field stores both texts as they stand.
    auto store = [user, password, &w] {
        guarded([&] { storeEditorCredentials(w, user->text(), password->text()); });
    };
    QObject::connect(user, &QLineEdit::editingFinished, box, store);
    QObject::connect(password, &QLineEdit::editingFinished, box, store);
    return box;
}

} // namespace qr
