#include "actions/ActionStage.h"

#include "actions/ColourSwap.h"
#include "actions/PictureImage.h"
#include "alarms/EventEngine.h"
#include "dashboard/LabelPass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "engine/CLineParser.h"
#include "engine/ParserBinding.h"
#include "notify/OutboxText.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "platform/ShortBusyWait.h"
#include "platform/SqlExec.h"
#include "platform/WavePlayer.h"
#include "registry/VariableRegistry.h"
#include "registry/WritePaths.h"
#include "text/JsonText.h"
#include "text/TextTemplates.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <exception>
#include <limits>

namespace qr::actions {

namespace {

const QString ProgramVariables = QStringLiteral("Program Variables");

// The rows the stage stores through the events' queue, one text each: the
// queue's journal is read back by these and takes no other statement.
const WriteJournal::Kind ThrottleRow{QStringLiteral("UPDATE TagActionMail SET IsSend = ?, LastSent = ? WHERE ActionID = ?"), {},
                                     QStringLiteral("outbox throttle")};
const WriteJournal::Kind LatchSet{QStringLiteral("UPDATE TagActionApplication SET IsRunning = 1 WHERE ActionID = ?"), {},
                                  QStringLiteral("program latch")};
const WriteJournal::Kind LatchCleared{QStringLiteral("UPDATE TagActionApplication SET IsRunning = 0 WHERE ActionID = ?"), {},
                                      QStringLiteral("program latch")};
const WriteJournal::Kind OutboxRow{
    QStringLiteral("INSERT INTO MailServer (IsSend, EmailBody, SendTo, EmailSubject, EmailPriority, CC, BCC) VALUES (0, ?, ?, ?, ?, ?, ?)"),
    // The row a run cut short after storing it: there with its id and
    // content, or gone with its id handed out already, since the outbox may
    // have sent and deleted it before the run ended. The ids are never
    // handed out twice (AUTOINCREMENT), and one noted for a transaction that
    // did not commit is taken back.
    QStringLiteral("SELECT 1 FROM (SELECT ? AS id) AS noted WHERE EXISTS (SELECT 1 FROM MailServer WHERE MailID = noted.id "
                   "AND EmailBody IS ? AND SendTo IS ? AND EmailSubject IS ? AND EmailPriority IS ? AND CC IS ? AND BCC IS ?) "
                   "OR (NOT EXISTS (SELECT 1 FROM MailServer WHERE MailID = noted.id) "
                   "AND noted.id <= (SELECT seq FROM sqlite_sequence WHERE name = 'MailServer'))"),
    QStringLiteral("outbox row")};

QWidget* widgetAt(const ActionHost& h, int node)
{
    if (!h.components || node < 0 || node >= h.components->count()) return nullptr;
    return qobject_cast<QWidget*>(h.components->at(node));
}

bool onDashboard(const ActionHost& h, const QObject* w)
{
    const QObject* root = h.owner ? h.owner : h.dashboard;
    if (!w || !root) return false;
    for (const QObject* p = w->parent(); p; p = p->parent())
        if (p == root) return true;
    return false;
}

// Starts a program with an argument list, never through a shell.
void startProgram(const QString& name, const QString& parameters)
{
    const QString program = name.trimmed();
    const QStringList arguments = QProcess::splitCommand(parameters.trimmed());
    const bool found = QFileInfo(program).isFile() || !QStandardPaths::findExecutable(program).isEmpty();
    if (!found || !QProcess::startDetached(program, arguments))
        FileLog::write(QStringLiteral("Cannot start the program ") + FileLog::name(program));
}

void recolour(QWidget* w, qint64 background, qint64 font)
{
    if (colorOf(w) != background) setColor(w, background);
    if (fontColorOf(w) != font) setFontColor(w, font);
}

} // namespace

ThrottleLimits throttleLimits(const QString& emailSubject)
{
    switch (notify::channelOf(emailSubject)) {
    case notify::Channel::Sql: return {500, 500};
    case notify::Channel::Crud:
    case notify::Channel::Rest: return {5000, 1500};
    case notify::Channel::Aveva: return {5000, 5000};
    case notify::Channel::Bot: return {1000, 1000};
    case notify::Channel::Email: break;
    }
    return {60000, 60000};
}

bool throttle(MailAction& m, qint64 nowMs)
{
    const ThrottleLimits limits = throttleLimits(m.EmailSubject);
    // A stored tick count ahead of now is from before the system restarted:
    // long past, as the unsigned difference of tick counts makes it.
    const qint64 elapsed = nowMs >= m.LastSent ? nowMs - m.LastSent : std::numeric_limits<qint64>::max();
    if (m.IsSend && m.LastSent != 0) {
        m.IsSend = elapsed <= limits.rearmMs;
        return false;
    }
    if (m.IsSend || (m.LastSent != 0 && elapsed <= limits.queueMs)) return false;
    m.IsSend = true;
    m.LastSent = nowMs;
    return true;
}

ActionStage::ActionStage(ActionHost host) : m_host(std::move(host)), m_listVar(m_host.configConnection) {}

ActionStage::~ActionStage() = default;

void ActionStage::plugInto(EventEngine& engine)
{
    engine.runActions = [this](EventEngine& e, EventRow& row) { run(e, row); };
    engine.releaseActions = [this](EventEngine& e, EventRow& row) { release(e, row); };
    // The rows are read with the engine's own, when the panel loads: the
    // program waits for a held file there, and an event that fires later
    // then never waits for the file in the pass.
    engine.loaded = [this](EventEngine& e) {
        forget();
        for (const EventRow& row : e.events()) rowsOf(row.EventID);
        try {
            m_listVar.current(); // kept for the messages of passes that find the file held
        } catch (const std::exception& ex) {
            FileLog::write(QStringLiteral("Event actions not read: ") + QString::fromUtf8(ex.what()));
        }
    };
    if (m_host.noticeMarker) engine.clearNoticeMarker = [this] { *m_host.noticeMarker = 0; };
}

EventActions* ActionStage::rowsOf(int eventId)
{
    auto it = m_rows.find(eventId);
    if (it != m_rows.end()) return &it->second;
    try {
        EventActions& rows =
            m_rows.emplace(eventId, loadEventActions(QSqlDatabase::database(m_host.configConnection, false), eventId))
                .first->second;
        if (m_host.rules.ownIndexes) resolveIndexes(rows);
        // a throttle given this run may still wait to be stored (the file
        // was held): it is newer than its row. Once nothing waits the file
        // has them all, and a row changed there since (the action saved
        // again, a rearm) is the newest: the file's rows go as they are.
        if (waitWritten(0)) throttles().clear();
        for (MailAction& m : rows.mails) {
            const auto given = throttles().find(m.ActionID);
            if (given == throttles().end()) continue;
            m.IsSend = given->second.IsSend;
            m.LastSent = given->second.LastSent;
        }
        // and so is a program latch: the stage is the only writer of IsRunning
        for (ProgramAction& p : rows.programs) {
            const auto latched = m_latched.find(p.ActionID);
            if (latched != m_latched.end()) p.IsRunning = latched->second;
        }
        return &rows;
    } catch (const std::exception& e) {
        FileLog::write(QStringLiteral("Event actions not read: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

// The indexes this window's own build gives the addressed widgets and
// variables; the stored index columns may still wait to be written (and a
// pop-up's build is not the one they were written for).
void ActionStage::resolveIndexes(EventActions& rows) const
{
    auto node = [this](const QString& name) {
        if (!m_host.components) return -1;
        const int i = m_host.components->indexOf(name);
        return i >= 0 && onDashboard(m_host, m_host.components->at(i)) ? i : -1;
    };
    for (ItemAction& a : rows.items) {
        a.NodeID = node(names::itemData(a.ID));
        a.ParamID = a.ioVarName.isEmpty() || !m_host.registry ? -1 : m_host.registry->indexOf(a.ioVarName);
    }
    for (ImageAction& a : rows.images) a.NodeID = node(names::image(a.ID));
    for (LabelAction& a : rows.labels) a.NodeID = node(names::itemLabel(a.ID));
}

QString ActionStage::evaluate(const QString& expression, bool* ok)
{
    *ok = false;
    if (!m_host.parser || !m_host.registry) return {};
    TLineParser& p = *m_host.parser;
    const RegistryBinding binding(m_host.registry->CurrentValues);
    binding.bind(p);
    QString result;
    try {
        p.Parse(expression);
        result = p.Evaluate();
        *ok = true;
    } catch (const std::exception&) {
    }
    p.OnFindVar = nullptr;
    p.OnVarValue = nullptr;
    return result;
}

// --- the active step --------------------------------------------------------

void ActionStage::run(EventEngine& engine, EventRow& event)
{
    EventActions* rows = rowsOf(event.EventID);
    if (!rows) return;
    for (ItemAction& a : rows->items)
        if (!itemAction(engine, event, a)) return;
    for (ImageAction& a : rows->images) imageAction(a);
    for (LabelAction& a : rows->labels) labelAction(a);
    for (ProgramAction& a : rows->programs) programAction(a);
    eventMessage(event);
    const qint64 now = std::max<qint64>(1, Clock::instance().tickCountMs());
    for (MailAction& m : rows->mails) {
        const bool wasSend = m.IsSend;
        const qint64 lastSent = m.LastSent;
        const bool queue = throttle(m, now);
        if (m.IsSend != wasSend || m.LastSent != lastSent) storeThrottle(m);
        if (queue) queueMail(m);
    }
}

// The throttle is kept in the action's row, so a panel load or a restart
// does not queue a message again before its pause is over.
void ActionStage::storeThrottle(const MailAction& m)
{
    throttles()[m.ActionID] = {m.IsSend, m.LastSent};
    storeRow(ThrottleRow, {m.IsSend ? 1 : 0, m.LastSent, m.ActionID}, QStringLiteral("TagActionMail %1").arg(m.ActionID));
}

// The row goes to the queue's thread; the pass never waits for the file.
void ActionStage::storeRow(const WriteJournal::Kind& kind, const QVariantList& values, const QString& key)
{
    ConfigWriteQueue* queue = m_host.rowWrites;
    if (!queue) {
        if (!m_ownRowWrites)
            m_ownRowWrites = std::make_unique<ConfigWriteQueue>(
                ConfigDatabase::pathOf(QSqlDatabase::database(m_host.configConnection, false)), QStringLiteral("Event writes"));
        queue = m_ownRowWrites.get();
    }
    queue->post({kind.sql, values, kind.what, key, kind.check});
}

std::vector<WriteJournal::Kind> ActionStage::storedKinds() { return {ThrottleRow, LatchSet, LatchCleared, OutboxRow}; }

// The variables' kinds and masks the outbox texts are written with. The pass
// never waits for the file: while another program holds it, the ones kept
// from the last read stand (they are read again once it is free).
const ListVarView& ActionStage::definitions()
{
    const ShortBusyWait noWait(QSqlDatabase::database(m_host.configConnection, false), 0);
    try {
        return m_listVar.current();
    } catch (const std::exception& e) {
        if (!ConfigDatabase::isLockError(QString::fromUtf8(e.what()))) throw;
        return m_listVar;
    }
}

bool ActionStage::waitWritten(int timeoutMs)
{
    ConfigWriteQueue* queue = m_host.rowWrites ? m_host.rowWrites : m_ownRowWrites.get();
    return !queue || queue->waitWritten(timeoutMs);
}

bool ActionStage::itemAction(EventEngine& engine, EventRow& event, ItemAction& a)
{
    if (m_host.rules.closeAction && a.ActionName.toUpper() == u"CLOSE") m_closeRequested = true;
    if (a.ChangeAttribute) {
        QWidget* w = widgetAt(m_host, a.NodeID);
        if (w && onDashboard(m_host, w)) recolour(w, a.NewTagBackgroundColor, a.NewTagFontColor);
    }
    const QString& v = a.NewDataValue;
    if (v.isEmpty()) {
        if (m_host.rules.emptyTextClears && a.DataDisplay == AsciiStringsDisplay) {
            // a text variable is emptied instead of logged
            VariableRegistry* r = m_host.registry;
            if (r && a.ParamID >= 0 && a.ParamID < r->CurrentValues.count()) {
                r->PreviousValues.beginUpdate();
                r->CurrentValues.beginUpdate();
                if (a.ParamID < r->PreviousValues.count()) r->PreviousValues.setEntry(a.ParamID, r->CurrentValues.entry(a.ParamID));
                r->CurrentValues.setValue(a.ParamID, QString());
                r->CurrentValues.endUpdate();
                r->PreviousValues.endUpdate();
            }
        } else {
            engine.queueEventLogRow(event, EventActionRow{a.ActionID, a.ActionName, a.ID, a.NewDataValue, a.ParamID});
        }
    } else if (v.contains(QLatin1String("@:"))) {
        if (m_host.rules.links) return link(engine, event, v.mid(2));
    } else if (m_host.rules.openPopUps && v.contains(QLatin1String(">:"))) {
        if (m_host.openPopUp) m_host.openPopUp(v.mid(2));
    } else if (v.contains(QLatin1String("PLAY"))) {
        const QString file = a.Scaling.mid(1);
        if (m_host.eventSound && QFileInfo::exists(file) && m_host.eventSound->fileName().isEmpty()) {
            m_host.eventSound->setFileName(file);
            m_host.eventSound->play();
        }
    } else if (v.contains(QLatin1String("STOP"))) {
        if (m_host.eventSound && !m_host.eventSound->fileName().isEmpty()) {
            m_host.eventSound->stop();
            m_host.eventSound->setFileName(QString());
        }
    } else {
        writeValue(a);
    }
    return true;
}

bool ActionStage::link(EventEngine& engine, const EventRow& event, const QString& name)
{
    const QString current = m_host.currentPanelName ? m_host.currentPanelName() : QString();
    if (name == current) {
        engine.endPass();
        return false;
    }
    if (m_host.panelExists && m_host.panelExists(name)) {
        engine.stopEngine();
        if (m_host.switchPanel) m_host.switchPanel(name, event.EventID);
        return false;
    }
    if (name.compare(QLatin1String("DATALOG"), Qt::CaseInsensitive) == 0) {
        if (m_host.openDataLog) m_host.openDataLog();
        engine.endPass();
        return false;
    }
    if (name.compare(QLatin1String("STOP ALARM"), Qt::CaseInsensitive) == 0) {
        if (m_host.acknowledgeAlarms) m_host.acknowledgeAlarms();
        return true;
    }
    // no panel of that name: say so and keep the engine running
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P>\n<br>\n<br>\nPanel ")
                                            + name.toHtmlEscaped() + QStringLiteral(" Not Found"));
    engine.endPass();
    return false;
}

void ActionStage::writeValue(ItemAction& a)
{
    if (a.ioVarName.isEmpty() || !m_host.registry) return;
    VariableRegistry& r = *m_host.registry;
    QString text = a.NewDataValue.trimmed();
    if (a.DataDisplay == u"Boolean") {
        const QString up = text.toUpper();
        if (up == u"TRUE" || up == u"ON") text = QStringLiteral("1");
        else if (up == u"FALSE" || up == u"OFF") text = QStringLiteral("0");
    }
    if (a.ParamID < 0 || a.ParamID >= r.CurrentValues.count()) return;
    QString value;
    if (a.DataDisplay == u"Function Counter") {
        value = text; // a counter keeps its own count: the text is stored as it is
    } else if (text.isEmpty()) {
        value = QString();
    } else if (!text.contains(QLatin1Char('='))) {
        const int i = r.CurrentValues.indexOfName(text);
        value = i >= 0 ? r.CurrentValues.valueAt(i) : UpdateCSV(text, r.CurrentValues);
    } else {
        bool ok = false;
        value = evaluate(text.mid(1), &ok);
        if (!ok) value = QStringLiteral("0");
    }
    if (!a.ChangeDataModbus || !m_host.writes || a.DataDisplay == u"Function Counter") {
        r.PreviousValues.beginUpdate();
        r.CurrentValues.beginUpdate();
        if (a.ParamID < r.PreviousValues.count()) r.PreviousValues.setEntry(a.ParamID, r.CurrentValues.entry(a.ParamID));
        r.CurrentValues.setValue(a.ParamID, value);
        r.CurrentValues.endUpdate();
        r.PreviousValues.endUpdate();
    } else if (a.DataType != ProgramVariables) {
        // told when the write has ended, while the window that asked is still there
        QObject* window = m_host.owner ? m_host.owner : m_host.dashboard;
        // an event's value gives way to any newer one: a rule that fires each pass writes once
        m_host.writes->WriteDeviceValue(a.ioVarName, value.trimmed(), DeviceLink::Writer::Peer, window, [marker = m_host.noticeMarker] {
            Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P>\n<br>\n<br>\n"
                                                               "Error.. TALVO Korvane Server Cannot Update Data To Device"));
            if (marker) *marker = 1;
        });
    } else if (m_host.rules.topicListPublish) {
        m_host.writes->PublishOrStore(a.ioVarName, value, a.Scaling);
    } else if (const auto target = publishTarget(a.ioVarName)) {
        m_host.writes->PublishOnly(a.ioVarName, value, *target, true);
    } else {
        m_host.writes->PokeOrStore(a.ioVarName, value, a.Scaling, false);
    }
}

// The variable's MQTT monitor row, as the main window's event writes publish
// with it: its topic and flags. A row without a publish topic publishes nothing.
std::optional<WritePaths::PublishTarget> ActionStage::publishTarget(const QString& variable) const
{
    try {
        auto row = readTopicRow(QSqlDatabase::database(m_host.configConnection, false), variable);
        if (row && row->topic.trimmed().isEmpty()) row.reset();
        return row;
    } catch (const std::exception& e) {
        FileLog::write(QStringLiteral("Event write of %1: %2").arg(FileLog::name(variable), QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void ActionStage::imageAction(ImageAction& a)
{
    if (m_host.rules.webViews && a.NewSize.contains(QLatin1String("://"))) {
        if (m_host.navigateWebView && m_host.registry) m_host.navigateWebView(UpdateREQ(a.NewSize, m_host.registry->CurrentValues));
        return;
    }
    QWidget* picture = widgetAt(m_host, a.NodeID);
    if (!isPicture(picture)) return;
    turnAndMirror(picture, a.Rotate, a.Flip, a.Reverse);
    if (!a.NewSize.trimmed().isEmpty()) {
        auto part = [this, &a](int base) {
            bool ok = false;
            const QString r = evaluate(QString::number(base) + QStringLiteral(" * (") + a.NewSize + QStringLiteral(")/100"), &ok);
            bool number = false;
            const double d = r.toDouble(&number);
            return ok && number && std::isfinite(d) ? int(std::lround(d)) : 1;
        };
        const int h = a.Height + part(a.Height);
        const int w = a.Width + part(a.Width);
        resizePicture(picture, w, h);
    }
    auto position = [this](const QString& expression, int fallback, int scroll) {
        bool ok = false;
        const double d = evaluate(expression, &ok).toDouble(&ok);
        return ok && std::isfinite(d) ? int(std::lround(d)) - scroll : fallback;
    };
    QScrollArea* dash = m_host.rules.scrollOffsets ? m_host.dashboard : nullptr;
    if (a.NewPosX != QString::number(a.PosX))
        picture->move(position(a.NewPosX, picture->x(), dash ? dash->horizontalScrollBar()->value() : 0), picture->y());
    if (a.NewPosY != QString::number(a.PosY))
        picture->move(picture->x(), position(a.NewPosY, picture->y(), dash ? dash->verticalScrollBar()->value() : 0));
    if (a.OldColor != a.NewColor) {
        QImage image = pictureImage(picture);
        swapColour(image, a.OldColor, a.NewColor);
        setPictureImage(picture, image);
    }
    picture->setVisible(a.NewVisible);
}

void ActionStage::labelAction(LabelAction& a)
{
    auto* label = qobject_cast<QLabel*>(widgetAt(m_host, a.NodeID));
    if (!label) return;
    if (a.NewTagCaption.contains(QLatin1String("@="))) {
        // the label shows another variable from the next refresh on
        if (!m_host.bindings || !m_host.registry) return;
        const int i = m_host.registry->CurrentValues.indexOfName(a.NewTagCaption.mid(2));
        if (i < 0) return;
        for (WidgetBinding& b : *m_host.bindings) {
            if (b.OutputComponent != a.NodeID) continue;
            b.ValueIndex = i;
            b.memo = RefreshMemo{};
        }
        return;
    }
    if (!onDashboard(m_host, label)) return;
    label->hide();
    if (m_host.rules.captionAlwaysSet || a.NewTagCaption != a.TagCaption) setLabelCaption(label, a.NewTagCaption);
    recolour(label, a.NewTagBackgroundColor, a.NewTagFontColor);
    label->show();
}

void ActionStage::programAction(ProgramAction& a)
{
    if (a.IsRunning) return;
    if (a.ApplicationName == u"REST") {
        if (m_host.startRestGrid) m_host.startRestGrid(a.ApplicationParameter);
        return;
    }
    a.IsRunning = true;
    m_latched[a.ActionID] = true;
    storeRow(LatchSet, {a.ActionID}, QStringLiteral("TagActionApplication %1").arg(a.ActionID));
    if (m_host.rules.programDelayMs <= 0) {
        startProgram(a.ApplicationName, a.ApplicationParameter);
        return;
    }
    // Started shortly after the pass, so the pass is not held by the start.
    // Each program waits on its own timer owned by the application: a second
    // program in the same pass, or the window closing, loses none of them.
    m_pendingProgram = a.ApplicationName;
    QTimer::singleShot(m_host.rules.programDelayMs, qApp, [program = a.ApplicationName, parameters = a.ApplicationParameter] {
        startProgram(program, parameters);
    });
}

void ActionStage::eventMessage(const EventRow& event)
{
    if (!event.EventShowMessage || !m_host.noticeMarker || *m_host.noticeMarker != 0 || !m_host.registry) return;
    // the values come from outside: escaped, so they cannot add markup
    const ValueList& values = m_host.registry->CurrentValues;
    const QString text = expandTemplate(event.Message, [&values](const QString& name) {
        const int i = values.indexOfName(name);
        return (i < 0 ? QStringLiteral("0") : values.valueAt(i)).toHtmlEscaped();
    });
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>Message from Event</b></P>\n<br>\n<br>\n") + text);
    *m_host.noticeMarker = 1;
}

void ActionStage::queueMail(const MailAction& m)
{
    if (!m_host.registry) return;
    const ValueList& values = m_host.registry->CurrentValues;
    auto raw = [&values](const QString& name) {
        const int i = values.indexOfName(name);
        return i < 0 ? QStringLiteral("0") : values.valueAt(i);
    };
    QString body;
    QString bcc = m.BCC;
    try {
        switch (notify::channelOf(m.EmailSubject)) {
        case notify::Channel::Sql: {
            // the statement keeps its placeholders; their values travel with the row and are bound when it is
            // sent: a defined variable's raw value, "0" for any other name
            const ListVarView& kept = definitions();
            notify::PlaceholderValues bound;
            for (const QString& name : notify::placeholderNames(m.EmailBody))
                bound[name] = kept.find(name) ? raw(name) : QStringLiteral("0");
            body = m.EmailBody;
            bcc = notify::packPlaceholderValues(bound);
            break;
        }
        case notify::Channel::Crud:
        case notify::Channel::Rest:
            if (m.BCC.isEmpty()) {
                body = QLatin1Char('{') + expandTemplate(m.EmailBody, [&](const QString& n) { return jsonEscaped(raw(n)); })
                       + QLatin1Char('}');
            } else {
                bcc = expandTemplate(m.BCC, [&](const QString& n) { return QString::fromUtf8(QUrl::toPercentEncoding(raw(n))); });
            }
            break;
        case notify::Channel::Aveva:
            body = QLatin1Char('{') + expandTemplate(m.EmailBody, [&](const QString& n) { return jsonEscaped(raw(n)); })
                   + QLatin1Char('}');
            break;
        case notify::Channel::Bot:
        case notify::Channel::Email:
            // messages show the values as the dashboard does: numbers under their display mask
            body = UpdateMES(m.EmailBody, values, definitions());
            break;
        }
    } catch (const std::exception& e) {
        FileLog::write(QStringLiteral("Outbox row not written: ") + QString::fromUtf8(e.what()));
        return;
    }
    storeRow(OutboxRow, {body, UpdateREQ(m.SendTo, values), m.EmailSubject, m.EmailPriority, m.CC, bcc});
}

// --- the release --------------------------------------------------------------

void ActionStage::release(EventEngine&, EventRow& event)
{
    EventActions* rows = rowsOf(event.EventID);
    if (!rows) return;
    for (const ItemAction& a : rows->items) {
        if (!a.ChangeAttribute) continue;
        QWidget* w = widgetAt(m_host, a.NodeID);
        if (w && onDashboard(m_host, w)) recolour(w, a.TagBackgroundColor, a.TagFontColor);
    }
    for (const ImageAction& a : rows->images) {
        if (m_host.rules.webViews && a.NewSize.contains(QLatin1String("://"))) continue;
        QWidget* picture = widgetAt(m_host, a.NodeID);
        if (!isPicture(picture)) continue;
        // a further quarter turn; a mirror undoes itself
        turnAndMirror(picture, a.Rotate, a.Flip, a.Reverse);
        if (!a.Flip && !a.Reverse) {
            if (a.OldColor != a.NewColor) {
                QImage image = pictureImage(picture);
                swapColour(image, a.NewColor, a.OldColor);
                setPictureImage(picture, image);
            }
            if (!a.NewSize.trimmed().isEmpty()) {
                picture->hide();
                resizePicture(picture, a.Width, a.Height);
            }
        }
        picture->setVisible(a.Visible);
    }
    for (const LabelAction& a : rows->labels) {
        auto* label = qobject_cast<QLabel*>(widgetAt(m_host, a.NodeID));
        if (!label || !onDashboard(m_host, label)) continue;
        if (m_host.rules.releaseOwnCaptionsOnly) {
            // a label that shows something else since is left as it is
            if (label->text() != a.NewTagCaption) continue;
            label->hide();
            setLabelCaption(label, a.TagCaption);
            recolour(label, a.TagBackgroundColor, a.TagFontColor);
            label->show();
            continue;
        }
        label->hide();
        if (a.NewTagCaption != a.TagCaption) setLabelCaption(label, a.TagCaption);
        recolour(label, a.TagBackgroundColor, a.TagFontColor);
        label->show();
    }
    for (MailAction& m : rows->mails) {
        if (!m.IsSend) continue;
        m.IsSend = false;
        storeThrottle(m);
    }
    // a program of a once-per-activation event may start again at its next activation
    for (ProgramAction& p : rows->programs) {
        if (!p.IsRunning || !event.RunOnce) continue;
        p.IsRunning = false;
        m_latched[p.ActionID] = false;
        storeRow(LatchCleared, {p.ActionID}, QStringLiteral("TagActionApplication %1").arg(p.ActionID));
    }
}

} // namespace qr::actions
