#include "editor/variables/VariableRepository.h"
#include "platform/SqlExec.h"

#include "common/AppException.h"
#include "engine/ProgramSourceCheck.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "registry/CaselessName.h"
#include "editor/variables/CompanionItems.h"
#include "editor/variables/DeviceAddress.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <functional>

namespace qr {

namespace {

const QString ProgramVariables = QStringLiteral("Program Variables");

// The columns a dashboard item copies from its variable.
const QStringList ItemCopyColumns = {
    QStringLiteral("Notes"),        QStringLiteral("ItemName"),        QStringLiteral("DataType"),
    QStringLiteral("DataDisplay"),  QStringLiteral("TopicID"),         QStringLiteral("FunctionCode"),
    QStringLiteral("AddressRegister"), QStringLiteral("Scaling"),      QStringLiteral("DefaultData"),
    QStringLiteral("ReadOnly"),     QStringLiteral("TagDataFormat"),   QStringLiteral("TopicName"),
};

// Every TagItem row bound to `notes` takes the variable's copied columns.
void copyToItems(const QSqlDatabase& db, const QString& notes, const VariableRow& row)
{
    QStringList sets;
    for (const QString& c : ItemCopyColumns) sets << c + QStringLiteral(" = ?");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE TagItem SET %1 WHERE caseless(Notes) = caseless(?)").arg(sets.join(QStringLiteral(", "))));
    for (const QString& c : ItemCopyColumns) q.addBindValue(row.value(c));
    q.addBindValue(notes);
    execPrepared(q, QStringLiteral("TagItem"));
}

void resetDeviceFields(VariableRow& row)
{
    row[QStringLiteral("TopicID")] = 0;
    row[QStringLiteral("FunctionCode")] = 0;
    row[QStringLiteral("AddressRegister")] = 0;
    row[QStringLiteral("Position")] = 0;
    row[QStringLiteral("DataType")] = ProgramVariables;
}

bool asBool(const QVariant& v)
{
    return v.toInt() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Runs work in one transaction of the configuration file and the planned
// companion changes in one of theirs. The companion commits first; when the
// configuration commit then fails, its rows are put back from what was read.
void inBothFiles(QSqlDatabase& db, CompanionItems& items, const std::function<void()>& work)
{
    if (!db.transaction()) throw databaseError(db.lastError().text());
    try {
        work();
        items.apply();
        items.commit();
    } catch (...) {
        db.rollback();
        items.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        const QStringList unsure = items.undo();
        if (unsure.isEmpty()) throw databaseError(error);
        // The two files now disagree: the designer is told which rows of the
        // device link file to check.
        const QString check = QStringLiteral("The device link file could not be put back; check its items rows: ")
                              + unsure.join(QStringLiteral("; "));
        FileLog::write(check);
        throw databaseError(error + QStringLiteral("\n") + check);
    }
}

} // namespace

VariableRepository::VariableRepository(QString configConnection, QString companionPath, VariableHooks hooks)
    : m_config(std::move(configConnection)), m_companionPath(std::move(companionPath)), m_hooks(std::move(hooks))
{
}

VariableRow VariableRepository::newRecord()
{
    const double now = Clock::instance().now();
    VariableRow r;
    r[QStringLiteral("DataType")] = ProgramVariables;
    r[QStringLiteral("DataDisplay")] = QStringLiteral("Integer 16-bit (signed)");
    r[QStringLiteral("DefaultData")] = QStringLiteral("0");
    r[QStringLiteral("RefreshInterval")] = QStringLiteral("1000");
    for (const char* c : {"Notes", "ItemName", "Scaling", "LastUpdate", "TagDataFormat", "LowLimit", "LowMessage",
                          "HighLimit", "HighMessage", "SoundClip", "PublishName"})
        r[QLatin1String(c)] = QString();
    r[QStringLiteral("ReadOnly")] = 1;
    r[QStringLiteral("EnableOutput")] = 1;
    for (const char* c : {"DataLogger", "EnableAlarm", "EnableSound", "IsAlarm", "TopicID", "FunctionCode",
                          "AddressRegister", "MinValue", "MaxValue", "LastTick", "Position", "DUP", "QOS", "Retain"})
        r[QLatin1String(c)] = 0;
    r[QStringLiteral("CreatedDateTime")] = now;
    r[QStringLiteral("LastModified")] = now;
    return r;
}

QString VariableRepository::remarks(const VariableRow& row)
{
    const QString topic = row.value(QStringLiteral("TopicName")).toString();
    return topic.isEmpty() ? row.value(QStringLiteral("Scaling")).toString() : topic;
}

VariableRow VariableRepository::load(int id) const
{
    VariableRow r;
    QSqlQuery q(config());
    q.prepare(QStringLiteral("SELECT * FROM TagVariable WHERE ID = ?"));
    q.addBindValue(id);
    // a read that fails (a file held by another program) is no missing row:
    // shown as one, what is typed over it would be stored as a new variable
    execPrepared(q, QStringLiteral("TagVariable"));
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) r[rec.fieldName(i)] = rec.value(i);
    }
    return r;
}

bool VariableRepository::companionInUse() const
{
    return linkEnabled() || (!m_companionPath.isEmpty() && QFileInfo::exists(m_companionPath));
}

bool VariableRepository::itemShared(int topicId, const QString& name, int id) const
{
    QSqlQuery q(config());
    q.prepare(QStringLiteral("SELECT count(*) FROM TagVariable WHERE TopicID = ? AND caseless(Notes) = caseless(?) AND ID <> ? AND substr(Scaling, 1, 1) = '*'"));
    q.addBindValue(topicId);
    q.addBindValue(name);
    q.addBindValue(id);
    execPrepared(q, QStringLiteral("TagVariable"));
    return q.next() && q.value(0).toInt() > 0;
}

QStringList VariableRepository::otherNames(int id) const
{
    QSqlQuery q(config());
    q.prepare(QStringLiteral("SELECT Notes FROM TagVariable WHERE ID <> ? ORDER BY ID"));
    q.addBindValue(id);
    execPrepared(q, QStringLiteral("TagVariable"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    return names;
}

int VariableRepository::findByName(const QString& name) const
{
    // the run time's own comparison: the file's NOCASE folds ASCII letters only
    QSqlQuery q(config());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, Notes FROM TagVariable ORDER BY ID"))) return 0;
    while (q.next())
        if (sameName(q.value(1).toString(), name)) return q.value(0).toInt();
    return 0;
}

bool VariableRepository::nameClashes(const QString& name, int id) const
{
    // a row keeps its own name (one an older version stored with blanks around it too)
    if (id > 0 && sameName(load(id).value(QStringLiteral("Notes")).toString(), name)) return false;
    const QStringList others = otherNames(id);
    return std::any_of(others.cbegin(), others.cend(), [&name](const QString& other) { return sameName(other, name); });
}

QString VariableRepository::nameClashText()
{
    return QStringLiteral("iOVariable Name is Already Eksist");
}

void VariableRepository::postDefaultValue(const QString& name, const QString& value)
{
    const int id = findByName(name);
    if (id <= 0) return;
    VariableRow row = load(id);
    if (row.isEmpty()) return;
    row.insert(QStringLiteral("DefaultData"), value);
    post(row, SourceChecks::Stored);
}

int VariableRepository::post(VariableRow& row, SourceChecks checks)
{
    const bool checkAll = checks == SourceChecks::All;
    const int givenId = row.value(QStringLiteral("ID")).toInt();
    const VariableRow old = givenId > 0 ? load(givenId) : VariableRow();
    const bool edit = !old.isEmpty();
    const QString oldNotes = old.value(QStringLiteral("Notes")).toString();
    const int oldTopic = old.value(QStringLiteral("TopicID")).toInt();

    VariableRow out = edit ? old : newRecord();
    for (auto it = row.cbegin(); it != row.cend(); ++it) out[it.key()] = it.value();
    out.remove(QStringLiteral("Remarks"));
    if (!edit) out.remove(QStringLiteral("ID"));

    // --- Work out every change first; nothing is written while this throws.
    if (checkAll) {
        // the run time finds a variable by its name only: one without a name,
        // or with the name of another, would never be the one it finds
        // Blanks around a name are no part of it (registry/CaselessName): every
        // look-up ignores them, so the name is stored without them and a name
        // of blanks only is no name.
        const QString name = nameCore(out.value(QStringLiteral("Notes")).toString()).toString();
        if (name.isEmpty()) throw databaseError(QStringLiteral("Field 'iOVariable Name' must have a value"));
        if (nameClashes(name, edit ? givenId : 0)) throw databaseError(nameClashText());
        out[QStringLiteral("Notes")] = name;
    }
    if (edit && linkEnabled()) resetDeviceFields(out);

    CompanionItems items(m_companionPath);
    // Blanks around the source are no part of it: the runtime reads it
    // trimmed, so " *1@3#28 " is the device address it looks like.
    const QString scaling = out.value(QStringLiteral("Scaling")).toString().trimmed();
    out[QStringLiteral("Scaling")] = scaling;
    // A topic of blanks only is no topic: the run time subscribes to none,
    // while the unsigned 16-bit timer would leave the variable alone for it.
    if (out.value(QStringLiteral("TopicName")).toString().trimmed().isEmpty() && !out.value(QStringLiteral("TopicName")).isNull())
        out[QStringLiteral("TopicName")] = QString();
    const QString notes = out.value(QStringLiteral("Notes")).toString();
    if (isDeviceAddress(scaling)) {
        const DeviceAddress a = parseDeviceAddress(scaling);
        if (a.topicId) out[QStringLiteral("TopicID")] = *a.topicId;
        const int topic = out.value(QStringLiteral("TopicID")).toInt();
        const std::optional<QString> slaveType = items.pathType(topic);
        // Without its path the row would be saved as a program variable
        // whose formula is the address text, which the runtime cannot read.
        if (!slaveType && checkAll) throw convertError(QStringLiteral("'%1' is not an existing device path").arg(topic));
        checkDeviceRanges(a, out.value(QStringLiteral("DataDisplay")).toString(), out.value(QStringLiteral("DefaultData")).toString(),
                          slaveType);
        if (a.functionCode) out[QStringLiteral("FunctionCode")] = *a.functionCode;
        if (a.address) out[QStringLiteral("AddressRegister")] = *a.address;
        // An address without "#" keeps the row's function code and register;
        // a row that has none yet would be a variable the poll never reads.
        const int code = out.value(QStringLiteral("FunctionCode")).toInt();
        if (checkAll && !a.functionCode && (code < 1 || code > 4))
            throw convertError(QStringLiteral("'%1' gives the variable no Modbus function code and address register; "
                                              "write it as *path@code#register")
                                   .arg(scaling));
        // A variable that leaves its path leaves no row behind under the old one.
        if (edit && oldTopic != 0 && oldTopic != topic && !itemShared(oldTopic, oldNotes, givenId))
            items.planDelete(oldTopic, oldNotes);
        if (slaveType) {
            const std::optional<int> length = modbusLength(*slaveType, out.value(QStringLiteral("DataDisplay")).toString(),
                                                           out.value(QStringLiteral("DefaultData")).toString());
            CompanionItems::Item item;
            item.topicId = topic;
            item.name = notes;
            item.functionCode = out.value(QStringLiteral("FunctionCode")).toInt();
            item.address = out.value(QStringLiteral("AddressRegister")).toInt();
            item.dataType = out.value(QStringLiteral("DataDisplay")).toString();
            item.length = length;
            // One row per variable: the row under this path keyed by the old
            // name, or one left under its own name, whatever earlier edits
            // left; a row another variable of the old name still reads stays its.
            const bool keepOldRow = edit && !itemShared(topic, oldNotes, givenId);
            items.planUpsert(item, keepOldRow ? oldNotes : notes);
            out[QStringLiteral("DataType")] =
                slaveType->compare(QLatin1String("Standard Modbus"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("Standard Modbus") : QStringLiteral("Enron Modbus");
        }
    } else {
        // A variable that stops reading a device loses its row now, link or
        // not: afterwards it no longer knows the path the row is under.
        if (edit && oldTopic != 0 && companionInUse() && !itemShared(oldTopic, oldNotes, givenId))
            items.planDelete(oldTopic, oldNotes);
        resetDeviceFields(out);
    }
    // A formula of the row that the run time cannot work is not saved: the
    // row is read by the run time's own rule, as it will be stored.
    if (checkAll)
        checkProgramSource({notes, out.value(QStringLiteral("DataType")).toString(),
                            out.value(QStringLiteral("DataDisplay")).toString(), scaling,
                            out.value(QStringLiteral("DefaultData")).toString(),
                            out.value(QStringLiteral("TopicName")).toString()},
                           otherNames(givenId));
    if (out.value(QStringLiteral("DataDisplay")).toString().compare(QLatin1String("Function Counter"), Qt::CaseInsensitive) == 0)
        out[QStringLiteral("EnableOutput")] = 0;
    out[QStringLiteral("LastModified")] = Clock::instance().now();
    out[QStringLiteral("LastUpdate")] = QString();
    out[QStringLiteral("IsAlarm")] = 0;

    // --- Write: configuration rows in one transaction, companion rows in another.
    QSqlDatabase db = config();
    const QSqlRecord columns = db.record(QStringLiteral("TagVariable"));
    QStringList names;
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        if (columns.indexOf(it.key()) >= 0 && it.key() != QLatin1String("ID")) names << it.key();

    int id = givenId;
    inBothFiles(db, items, [&] {
        QSqlQuery q(db);
        if (edit) {
            q.prepare(QStringLiteral("UPDATE MQTTTopics SET Notes = '' WHERE TopicID = "
                                     "(SELECT TopicID FROM MQTTTopics WHERE caseless(Notes) = caseless(?) ORDER BY TopicID LIMIT 1)"));
            q.addBindValue(oldNotes);
            execPrepared(q, QStringLiteral("MQTTTopics"));
            copyToItems(db, oldNotes, out); // a rename carries the items along
            QStringList sets;
            for (const QString& n : names) sets << n + QStringLiteral(" = ?");
            q.prepare(QStringLiteral("UPDATE TagVariable SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))));
            for (const QString& n : names) q.addBindValue(out.value(n));
            q.addBindValue(id);
            execPrepared(q, QStringLiteral("TagVariable"));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            q.prepare(QStringLiteral("INSERT INTO TagVariable (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (const QString& n : names) q.addBindValue(out.value(n));
            execPrepared(q, QStringLiteral("TagVariable"));
            id = q.lastInsertId().toInt();
        }
        copyToItems(db, notes, out);
    });
    out[QStringLiteral("ID")] = id;
    row = out;

    if (asBool(out.value(QStringLiteral("DataLogger"))) && m_hooks.registerTagItem)
        m_hooks.registerTagItem(id, out.value(QStringLiteral("ItemName")).toString(),
                                out.value(QStringLiteral("MinValue")).toInt(), out.value(QStringLiteral("MaxValue")).toInt());
    return id;
}

void VariableRepository::remove(int id)
{
    const VariableRow old = load(id);
    if (old.isEmpty()) return;
    const QString notes = old.value(QStringLiteral("Notes")).toString();
    const int topic = old.value(QStringLiteral("TopicID")).toInt();

    QSqlDatabase db = config();
    QList<int> itemIds;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT ID FROM TagItem WHERE caseless(Notes) = caseless(?) ORDER BY ID"));
        q.addBindValue(notes);
        execPrepared(q, QStringLiteral("TagItem"));
        while (q.next()) itemIds << q.value(0).toInt();
    }
    const bool companion = companionInUse();
    CompanionItems items(companion ? m_companionPath : QString());
    if (companion && topic != 0 && !itemShared(topic, notes, id)) items.planDelete(topic, notes);

    inBothFiles(db, items, [&] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM TagItem WHERE caseless(Notes) = caseless(?)"));
        q.addBindValue(notes);
        execPrepared(q, QStringLiteral("TagItem"));
        q.prepare(QStringLiteral("DELETE FROM MQTTTopics WHERE COALESCE(Notes, '') = '' AND COALESCE(TopicName, '') = ''"));
        execPrepared(q, QStringLiteral("MQTTTopics"));
        q.prepare(QStringLiteral("DELETE FROM TagVariable WHERE ID = ?"));
        q.addBindValue(id);
        execPrepared(q, QStringLiteral("TagVariable"));
    });

    if (m_hooks.freeItemWidgets)
        for (int itemId : itemIds) m_hooks.freeItemWidgets(itemId);
    if (m_hooks.freeCounterTimer) m_hooks.freeCounterTimer(id);
    if (m_hooks.tagItemsChanged) m_hooks.tagItemsChanged();
    if (m_hooks.unregisterTagItem) m_hooks.unregisterTagItem(id);
}

} // namespace qr
