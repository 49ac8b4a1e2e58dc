/*
 * Shows the TagInit options on the main window and stores the options and editor credentials that
 * the operator edits. saveConfiguration writes the row first, then updates the window's run-time
 * copy, then calls applyShellOptions. applyShellOptions sets the top bar and ticker width, runs
 * setUpNewsTicker and applyBottomBar, and relays out the window.
 */
#include "shell/ShellOptions.h"

#include "common/AppException.h"
#include "platform/Dialogs.h"
#include "platform/PasswordHash.h"
#include "shell/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>

namespace qr {

void setUpNewsTicker(MainWindow& w)
{
    // When the ticker is on, it is stopped and hidden before its text is set, then shown and
    // started again.
    if (w.TagInitFlags_.ShowNewsTicker) {
        w.VrScrollText1->stop();
        w.VrScrollText1->hide();
        w.VrScrollText1->setText(QStringLiteral("Welcome to TALVO Quantrove for Industrial IoT"));
        w.VrScrollText1->show();
        w.VrScrollText1->start();
    } else {
        w.VrScrollText1->setText(QString());
        w.VrScrollText1->stop();
        w.VrScrollText1->hide();
    }
}

void applyShellOptions(MainWindow& w)
{
    const TagInitFlags& f = w.TagInitFlags_;
    w.TopBar->setVisible(f.ShowDateTime);
    // For example, a 1920-pixel primary screen gives a 1815-pixel ticker. With no primary screen,
    // the width is left unchanged.
    if (QScreen* s = QGuiApplication::primaryScreen()) w.VrScrollText1->setFixedWidth(std::max(0, s->geometry().width() - 105));
    setUpNewsTicker(w);
    applyBottomBar(w);
    w.PanelTime->setVisible(true);
    w.layoutAreas();
}

void applyBottomBar(MainWindow& w)
{
    const TagInitFlags& f = w.TagInitFlags_;
    if (f.ShowMenu) {
        w.Button2->setText(QStringLiteral("Open Menu"));
        w.Panel5->show();
    } else {
        w.Button2->setText(QStringLiteral("About TALVO"));
        // With the menu off and HideBottomPanel off, Panel5 keeps its current visibility, so a
        // hidden panel stays hidden here.
        if (f.HideBottomPanel) w.Panel5->hide();
    }
    w.layoutAreas();
}

bool saveConfiguration(MainWindow& w, const TagInitFlags* edited)
{
    // A null edit returns false without touching the database or the window.
    if (!edited) return false;
    // The run-time copy is taken as posted; with the menu shown the row (not
    // the copy) loses HideBottomPanel. The broker's switch and port belong
    // to the broker page, which stores them itself: the copy this edit began
    // from may be older than what that page saved meanwhile.
    TagInitFlags f = *edited;
    f.EnableMQTTBroker = w.TagInitFlags_.EnableMQTTBroker;
    f.MQTTBrokerPort = w.TagInitFlags_.MQTTBrokerPort;
    f.MQTTBrokerAddress = w.TagInitFlags_.MQTTBrokerAddress;
    QSqlQuery q(w.DASHBOARD());
    q.prepare(QStringLiteral("UPDATE TagInit SET ShowDateTime=?, LockPanel=?, EditModbus=?, EnableEvent=?, ShowNewsTicker=?,"
                             " ShowMenu=?, HideBottomPanel=? WHERE ID = (SELECT min(ID) FROM TagInit)"));
    // Bools are bound as 1 or 0. HideBottomPanel is stored only when the menu is off: ShowMenu on
    // with HideBottomPanel on stores 0, while the copy keeps true.
    for (const QVariant& v : {QVariant(f.ShowDateTime), QVariant(f.LockPanel), QVariant(f.EditModbus), QVariant(f.EnableEvent),
                              QVariant(f.ShowNewsTicker), QVariant(f.ShowMenu), QVariant(f.HideBottomPanel && !f.ShowMenu)})
        q.addBindValue(v.typeId() == QMetaType::Bool ? QVariant(v.toBool() ? 1 : 0) : v);
    // The exception is thrown before the copy is replaced, so on failure the window keeps its old
    // options.
    if (!q.exec()) throw databaseError(q.lastError().text());
    w.TagInitFlags_ = f;
    applyShellOptions(w);
    // Covers the case applyBottomBar leaves alone: a Panel5 hidden earlier is shown again once
    // HideBottomPanel is off.
    if (!f.HideBottomPanel && w.Panel5->isHidden()) w.Panel5->show();
    Dialogs::instance().message(BoxKind::Information, QStringLiteral("New Configuration Has Been Set.."));
    return true;
}

void storeEditorCredentials(MainWindow& w, const QString& userName, const QString& password)
{
    QSqlDatabase db = w.DASHBOARD();
    auto update = [&db](const char* column, const QString& value) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE configurasi SET %1 = ? WHERE ID = (SELECT min(ID) FROM configurasi)").arg(QLatin1String(column)));
        q.addBindValue(value);
        if (!q.exec()) throw databaseError(q.lastError().text());
    };
    // Each column is written only when it changed, and its copy is updated only after its own
    // UPDATE succeeds. A password failure after a name change therefore keeps the new name.
    if (userName != w.EditorCredentials.UserName) {
        update("UserName", userName);
        w.EditorCredentials.UserName = userName;
    }
    // the edit shows the stored hash until it is changed; only a new text is hashed
    if (password != w.EditorCredentials.Password) {
        // An unchanged edit still holds the stored hash, equals the copy and is not hashed again.
        const QString stored = PasswordHash::make(password);
        update("Password", stored);
        w.EditorCredentials.Password = stored;
    }
}

} // namespace qr
