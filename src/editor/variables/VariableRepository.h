#pragma once
// The rules that keep everything that depends on a variable definition in
// step whenever a TagVariable row is created, posted or deleted: the defaults
// of a new row, the device address read out of Scaling, the companion
// database's `items` row of a device variable, the dashboard items (TagItem)
// that show the variable, the MQTT monitor rows (MQTTTopics) and the
// variable's tagitem row in the history database.
//
// A post or delete works out everything first (a bad device address or
// character count throws before anything is written), then writes the
// configuration rows in one transaction and the companion rows in another.
// The companion transaction commits first; when the configuration commit
// then fails, the companion rows it changed are put back as they were, so
// the two files never disagree. The history row is handed last to the
// history side, which writes it whenever its server can be reached; the
// post stands whatever becomes of it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace qr {

// One TagVariable row, column name to value.
using VariableRow = QVariantMap;

struct VariableHooks {
    // DeviceLinkEnabled: when set, edits and deletes of variables also remove
    // stale `items` rows. May be null (never set).
    bool* deviceLinkEnabled = nullptr;
    // The variable's tagitem row in the history database: written after a
    // post of a logged variable, removed after a delete. Null: no history.
    std::function<void(int id, const QString& itemName, int minimum, int maximum)> registerTagItem;
    std::function<void(int id)> unregisterTagItem;
    // Frees the run-time widgets of a TagItem row that is being deleted
    // ("ItemTagData", "ChartData" and "Gauge" followed by its ID).
    std::function<void(int tagItemId)> freeItemWidgets;
    // Frees the counter timer of a variable that is being deleted.
    std::function<void(int variableId)> freeCounterTimer;
    // The TagItem rows changed (the main window reopens what shows them).
    std::function<void()> tagItemsChanged;
};

class VariableRepository {
public:
    // configConnection: "Quantrove.mdb"; companionPath: "TALVO.mdb" (empty =
    // no companion database, device variables then get no `items` row).
    VariableRepository(QString configConnection, QString companionPath, VariableHooks hooks = {});

    // The defaults of a new row (no ID).
    static VariableRow newRecord();
    // What the lists show beside the kind: the MQTT topic, else the source.
    static QString remarks(const VariableRow& row);

    // The stored row; empty when there is none. Throws EDatabaseError when
    // the file cannot be read.
    VariableRow load(int id) const;
    // The ID of the first row with that name (any case, every letter, as
    // the run time matches names); 0 when none.
    int findByName(const QString& name) const;
    // True when `name` would be a second variable of one name to the run
    // time: another row than `id` (0: a new variable) has it, letter case
    // ignored for every letter. A stored variable that keeps its name as
    // stored never clashes (a pair written by hand stays editable).
    bool nameClashes(const QString& name, int id) const;
    // The box of a clash.
    static QString nameClashText();

    // Stores the row: an update when it carries the ID of a stored row, else
    // an insert. Returns the row's ID; `row` gets the values that were
    // stored (derived device fields, LastModified, ...). Throws AppException
    // with nothing written: EDatabaseError for a name left empty or one that
    // clashes (nameClashes), EConvertError for a bad device address or one on
    // a path that does not exist, the parser's error for a source that the
    // program timer of the row's kind cannot read, EDatabaseError.
    int post(VariableRow& row) { return post(row, SourceChecks::All); }
    // Stores `value` as the DefaultData of the variable of that name (any
    // case) through post(), so its dashboard items take it too. Nothing
    // when there is no such variable. Throws as post() does.
    void postDefaultValue(const QString& name, const QString& value);
    // Deletes the row, its dashboard items and their widgets, its `items`
    // row (unless another variable of its name reads the same path), unused
    // MQTTTopics rows and its tagitem row. Throws EDatabaseError with nothing
    // deleted.
    void remove(int id);

    QString configConnection() const { return m_config; }
    QString companionPath() const { return m_companionPath; }
    VariableHooks& hooks() { return m_hooks; }

private:
    // What a save checks of the row's source: everything when the designer
    // saves the row; only what it always checked when the running program
    // stores an operator's value as the default, which leaves the source as
    // it was (a source the runtime cannot read is logged there and never ends
    // the program through an operator's write).
    enum class SourceChecks { All, Stored };
    int post(VariableRow& row, SourceChecks checks);
    QSqlDatabase config() const { return QSqlDatabase::database(m_config, false); }
    bool linkEnabled() const { return m_hooks.deviceLinkEnabled && *m_hooks.deviceLinkEnabled; }
    // The companion file is written: the link is enabled or the file is there.
    bool companionInUse() const;
    // Another device variable than `id` of that name reads that path: the
    // `items` row of that path and name is also its.
    bool itemShared(int topicId, const QString& name, int id) const;
    // The names of every variable but `id`.
    QStringList otherNames(int id) const;

    QString m_config;
    QString m_companionPath;
    VariableHooks m_hooks;
};

} // namespace qr
