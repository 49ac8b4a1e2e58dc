/*
 * Flips a two-state variable. Each press finds the variable's TagItem row with findItem and reads
 * the present state from a radio's colour, a switch's style or the registry text. It then hands
 * the opposite "0" or "1" to write. install wraps the host's radio and switch start-drag handlers,
 * and the earlier handler keeps the presses made in the editor or while the panel is busy. write
 * asks the confirm callback once, then picks the device path, the coil dialog, the ON/OFF dialog,
 * a plain store or the program path.
 */
#include "dashboard/ToggleWrites.h"

#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "dashboard/WriteDialogs.h"
#include "platform/ComponentList.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "registry/VariableRegistry.h"
#include "registry/WritePaths.h"
#include "widgets/ToggleSwitch.h"
#include "text/QuotedText.h"

#include <QLabel>
#include <QSqlRecord>
#include <QWidget>
#include <optional>

namespace qr {

// What a toggle reads of its TagItem row.
struct ToggleWrites::Item {
    int ID = 0;
    QString Notes;
    bool ReadOnly = false;
    QString DataType, DataDisplay, ItemName, Scaling;
    qint64 TagFontColor = 0;
    qint64 TagBackgroundColor = 0;
    // Only this exact DataType takes the program path in write; any other text, the empty one
    // included, is handled as a device variable.
    bool program() const { return DataType == QLatin1String("Program Variables"); }
};

namespace {

constexpr char ItemColumns[] =
    "SELECT ID, Notes, ReadOnly, DataType, DataDisplay, ItemName, Scaling, TagFontColor, TagBackgroundColor "
    "FROM TagItem WHERE ";

// Adds ORDER BY ID LIMIT 1, so when several rows match, the lowest ID wins; no match gives
// nothing. Taking the row type as a template parameter lets this free function fill the private
// Item when it is called from ToggleWrites' members.
template <class Item>
std::optional<Item> findItem(const PanelHost& host, const QString& where, const QVariantList& values)
{
    QSqlQuery q = execSql(host.database(), QLatin1String(ItemColumns) + where + QStringLiteral(" ORDER BY ID LIMIT 1"),
                          values);
    if (!q.next()) return std::nullopt;
    Item i;
    i.ID = q.value(0).toInt();
    i.Notes = q.value(1).toString();
    i.ReadOnly = q.value(2).toInt() != 0;
    i.DataType = q.value(3).toString();
    i.DataDisplay = q.value(4).toString();
    i.ItemName = q.value(5).toString();
    i.Scaling = q.value(6).toString();
    i.TagFontColor = q.value(7).toLongLong();
    i.TagBackgroundColor = q.value(8).toLongLong();
    return i;
}

// The window the dialogs are centred on.
QWidget* dialogParent(const PanelHost& host) { return host.panel ? host.panel->window() : nullptr; }

// An integer text as the toggle reads it: leading blanks and a sign allowed.
std::optional<qint64> integerOf(const QString& text)
{
    // Only plain spaces are skipped, and the rest must parse as a base-10 integer. So " -3" gives
    // -3, while "1.0" or an empty text give nothing.
    int start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' ')) ++start;
    bool ok = false;
    const qint64 v = QStringView(text).mid(start).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace

ToggleWrites::ToggleWrites(PanelHost& host, WritePaths& writes, std::function<bool()> confirmWrites)
    : m_host(host), m_writes(writes), m_confirm(std::move(confirmWrites))
{
    CoilDialog = [this](const QString& caption, bool on) {
        TForm10 f(m_writes, m_host.state ? m_host.state->WriteTargetName : QString(), dialogParent(m_host));
        f.setWindowTitle(caption);
        f.PresentOn = on;
        f.exec();
    };
    OnOffDialog = [this](const QString& name, bool on) {
        TForm15 f(dialogParent(m_host));
        f.Label4->setText(name);
        f.PresentOn = on;
        return f.exec() == QDialog::Accepted;
    };
}

std::shared_ptr<ToggleWrites> ToggleWrites::install(PanelHost& host, WritePaths& writes,
                                                    std::function<bool()> confirmWrites)
{
    auto t = std::make_shared<ToggleWrites>(host, writes, std::move(confirmWrites));
    WidgetHandlers& h = host.handlers;
    // Each wrapper holds the shared pointer, which keeps the ToggleWrites alive while the host
    // keeps the handler. The radio handler is wrapped for pop-ups too.
    h.RadioButton1StartDrag = [t, layout = h.RadioButton1StartDrag](QWidget* w) {
        if (t->m_host.isEditorOpen()) {
            if (layout) layout(w);
            return;
        }
        t->RadioButton1StartDrag(w);
    };
    if (host.isPopUp()) return t; // a pop-up's gauges take no clicks
    h.VrSwitch1StartDrag = [t, layout = h.VrSwitch1StartDrag](QWidget* w) {
        if (t->m_host.state && t->m_host.state->PanelBusy == 1) {
            if (layout) layout(w);
            return;
        }
        t->VrSwitch1StartDrag(w);
    };
    return t;
}

void ToggleWrites::RadioButton1StartDrag(QWidget* radio)
{
    if (!radio) return;
    // The value-output builder sets tag 1 only when neither the row nor the dashboard is
    // read-only; the dashboard's read-only state is checked again at the press.
    if (ComponentList::tagOf(radio) != 1 || m_host.isReadOnly()) {
        Dialogs::instance().message(BoxKind::Information, ReadOnlyText);
        return;
    }
    const qint64 colour = colorOf(radio);
    const auto item = findItem<Item>(m_host, QStringLiteral("TagName = ?"), {radio->objectName()});
    if (!item) return;
    // The radio item shows its state only in its colour.
    const bool on = colour == item->TagBackgroundColor;
    if (!on && colour != item->TagFontColor) return; // neither state shown: nothing to flip
    // Example: a radio painted in TagBackgroundColor is on, so "0" is written; the last argument
    // allows a pop-up's store-only path.
    write(*item, on, on ? QStringLiteral("0") : QStringLiteral("1"), true);
}

void ToggleWrites::VrSwitch1StartDrag(QWidget* w)
{
    auto* s = qobject_cast<ToggleSwitch*>(w);
    if (!s) return;
    if (m_host.isReadOnly()) {
        Dialogs::instance().message(BoxKind::Information, ReadOnlyText);
        return;
    }
    // The refresh gives TopRight to any value other than "0", so TopRight counts as on.
    const bool on = s->style() == ToggleSwitch::TopRight;
    const auto item =
        findItem<Item>(m_host, QStringLiteral("TagName = ?"), {names::itemData(ComponentList::tagOf(s))});
    if (!item) return;
    if (item->ReadOnly) {
        Dialogs::instance().message(BoxKind::Information, ReadOnlyText);
        return;
    }
    write(*item, on, on ? QStringLiteral("0") : QStringLiteral("1"));
}

void ToggleWrites::toggleVariable(const QString& name, Pressed pressed)
{
    const int panel = m_host.panelId();
    auto item = findItem<Item>(m_host, QStringLiteral("PanelID = ? AND caseless(Notes) = caseless(?)"), {panel, name});
    if (!item) return;
    // The name as pressed replaces the stored spelling for the write and its dialogs.
    item->Notes = name;
    if (item->ReadOnly) {
        // A label on a read-only row returns with no message.
        if (pressed == Pressed::Picture) Dialogs::instance().message(BoxKind::Information, PictureReadOnlyText);
        return;
    }
    const int i = m_host.registry ? m_host.registry->indexOf(name) : -1;
    if (i < 0) {
        Dialogs::instance().message(BoxKind::Error, NotFoundText);
        return;
    }
    const QString text = m_host.registry->IsiData(i);
    const std::optional<qint64> number = integerOf(text);
    if (!number) {
        // A value from outside that is no whole number: nothing to flip.
        const QString key = QStringLiteral("toggle|") + name;
        // Keyed by "toggle|" plus the name, so each variable's unreadable value is logged once per
        // host.
        if (!m_host.loggedFailures.contains(key)) {
            m_host.loggedFailures.insert(key);
            FileLog::write(QStringLiteral("Toggle of %1: '%2' is not a valid integer value").arg(name, quotedText(text)));
        }
        return;
    }
    // Normalising makes " 01" read as "1". Any other integer, such as 5, counts as off and is
    // written as "1". The one exception is a program variable pressed as a picture without
    // confirmation, which stops instead.
    const QString v = QString::number(*number);
    const bool on = v == QLatin1String("1");
    // Without confirmation a picture flips only a 0 or a 1.
    if (pressed == Pressed::Picture && item->program() && !(m_confirm && m_confirm()) && !on &&
        v != QLatin1String("0"))
        return;
    write(*item, on, on ? QStringLiteral("0") : QStringLiteral("1"));
}

bool ToggleWrites::radioStoresOnly(const Item& item) const
{
    // Store-only applies only on a pop-up whose variable is in TopicNameList and for which
    // readTopicRow finds nothing. A failing read is logged and falls back to the full program
    // write.
    if (!m_host.isPopUp() || !m_host.registry || m_host.registry->TopicNameList.indexOfName(item.Notes) < 0) return false;
    try {
        return !readTopicRow(m_host.database(), item.Notes);
    } catch (const std::exception& e) {
        FileLog::write(QStringLiteral("Toggle of %1: %2").arg(FileLog::name(item.Notes), QString::fromUtf8(e.what())));
        return false;
    }
}

void ToggleWrites::write(const Item& item, bool on, const QString& value, bool radio)
{
    // The callback is asked once here, and its answer steers every branch below; a missing
    // callback means no confirmation.
    const bool confirm = m_confirm && m_confirm();
    if (!item.program()) {
        if (!confirm) {
            m_writes.WriteDeviceValue(item.Notes, value, DeviceLink::Writer::Operator);
            return;
        }
        // Set before the coil dialog opens, since the default dialog reads this name when it is
        // built and writes to it itself.
        if (m_host.state) m_host.state->WriteTargetName = item.Notes;
        if (CoilDialog) CoilDialog(QStringLiteral("Update Item Tag : ") + item.DataDisplay, on);
        return;
    }
    // Under confirmation nothing is written unless the ON/OFF dialog exists and returns true. The
    // dialog shows ItemName, or Notes when ItemName is empty.
    if (confirm && !(OnOffDialog && OnOffDialog(item.ItemName.isEmpty() ? item.Notes : item.ItemName, on))) return;
    if (radio && !confirm && radioStoresOnly(item)) {
        m_writes.store(item.Notes, value);
        return;
    }
    m_writes.WriteProgramValue(item.Notes, value, item.Scaling);
}

} // namespace qr
