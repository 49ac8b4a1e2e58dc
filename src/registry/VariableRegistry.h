#pragma once
// The run-time picture of every variable: the parallel current and previous
// value lists, the topic and logging maps, the history queue and the record
// tables that tell each timer which variables it serves. Rebuilt as a whole
// by the registry rebuild; between rebuilds only value texts change, and
// producers may append entries to both value lists together.
#include "registry/TagLogQueue.h"
#include "registry/ValueList.h"
#include "registry/VariableRecords.h"

#include <array>
#include <vector>

namespace qr {

inline const QString OperatorEntryName = QStringLiteral("TALVO_Quantrove_Operator");

class VariableRegistry {
public:
    VariableRegistry();

    // Value lists (entry i of both belongs to the same variable and has the
    // same name): a name is looked up in CurrentValues, whose index serves
    // both.
    ValueList CurrentValues;
    ValueList PreviousValues{ValueList::Lookup::Scanned};

    // Topic maps. Group A (per subscribed variable): RequestList,
    // EncryptorList, DecryptorList, ScalingList, JSONPairList. Group B (per
    // published variable): TopicNameList, PublishList, FormatList.
    ValueList RequestList;
    ValueList EncryptorList;
    ValueList DecryptorList;
    ValueList ScalingList;
    ValueList JSONPairList;
    ValueList TopicNameList;
    ValueList PublishList;
    ValueList FormatList;
    ValueList SaveDataList;

    TagLogQueue LogQueue; // TagLogQueue
    AlarmLogQueue AlarmQueue; // alarmlog rows waiting for the history server
    EventLogQueue EventQueue; // tagevent rows waiting for the history server

    // The REST grids' column thresholds, keyed by result field name, in this
    // order: minimum value, minimum colour, minimum font colour, maximum
    // value, maximum colour, maximum font colour. The grids fill them; every
    // rebuild empties them.
    std::array<ValueList, 6> ColumnThresholdLists;

    // Record tables.
    std::array<std::vector<VariableRecord>, ValueKindCount> ProgramTables;
    std::array<std::vector<DeviceVariableRecord>, ValueKindCount> DeviceTables;
    std::vector<VariableRecord> DdeTable;
    std::vector<VariableRecord> DateFunctionTable;
    std::vector<VariableRecord> TimeFunctionTable;
    std::vector<VariableRecord> DateTimeFunctionTable;
    KindCounts Counts;

    std::vector<AlarmPoint> AlarmPoints; // AlarmPointCount is its size
    std::vector<LogSchedule> LogSchedules;
    int LogScheduleCount = 0; // LoggedVariableCount: rows of ViewActive, "MQ" included
    int MailConfigCount = 0;

    // Set after every value pass and received MQTT value; gates the alarm
    // scan and the history logger.
    bool ValuesProduced = false;

    // Empties every list, table and counter and writes the operator entry
    // (entry 0 of both value lists). Queued history rows are kept: a rebuild
    // must not lose them.
    void reset(const QString& operatorName);

    // Name lookups: first entry with that name ignoring case, -1 when none.
    int indexOf(const QString& name) const { return CurrentValues.indexOfName(name); }

    // Store convention: PreviousValues[i] := CurrentValues[i], then
    // CurrentValues[i] := name "=" value. Does nothing for i < 0.
    void store(int i, const QString& value);
    // Appends one variable to both lists together; returns its index.
    int appendBoth(const QString& name, const QString& current, const QString& previous);
    // Writes the operator entry at the index found by name, or appends it.
    void setOperator(const QString& operatorName);

    // Accessors: value part of entry i; "" for i < 0 or an entry without
    // "="; the list index error for i >= count.
    QString IsiData(int i) const { return CurrentValues.valueAt(i); }
    QString IsiLama(int i) const { return PreviousValues.valueAt(i); }
    QString IsiTopik(int i) const { return CurrentValues.nameAt(i); }
    QString IsiRequest(int i) const { return RequestList.valueAt(i); }
    QString IsiEncryptor(int i) const { return EncryptorList.valueAt(i); }
    QString IsiDecryptor(int i) const { return DecryptorList.valueAt(i); }
    QString IsiScaling(int i) const { return ScalingList.valueAt(i); }
    QString IsiJSONPair(int i) const { return JSONPairList.valueAt(i); }
    QString IsiTopicName(int i) const { return TopicNameList.valueAt(i); }
    QString IsiPublish(int i) const { return PublishList.valueAt(i); }
    QString IsiFormat(int i) const { return FormatList.valueAt(i); }
    QString IsSaveData(int i) const { return SaveDataList.valueAt(i); }
};

} // namespace qr
