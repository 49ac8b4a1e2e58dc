/*
 * Keeps the registry's two value lists in step and applies the store convention. reset empties
 * everything and then appends the operator entry to both lists, so that entry sits at index 0 of
 * each. store, appendBoth and setOperator each write both lists together so that index i names the
 * same variable in both. Queued history rows are not touched here.
 */
#include "registry/VariableRegistry.h"

namespace qr {

VariableRegistry::VariableRegistry() { reset(QStringLiteral("anonymous")); }

void VariableRegistry::reset(const QString& operatorName)
{
    // The topic maps and the value lists are cleared together, because their indices only have
    // meaning within one rebuild.
    for (ValueList* l : {&CurrentValues, &PreviousValues, &RequestList, &EncryptorList, &DecryptorList, &ScalingList,
                         &JSONPairList, &TopicNameList, &PublishList, &FormatList, &SaveDataList})
        l->clear();
    for (ValueList& l : ColumnThresholdLists) l.clear();
    for (auto& t : ProgramTables) t.clear();
    for (auto& t : DeviceTables) t.clear();
    DdeTable.clear();
    DateFunctionTable.clear();
    TimeFunctionTable.clear();
    DateTimeFunctionTable.clear();
    Counts = KindCounts{};
    AlarmPoints.clear();
    LogSchedules.clear();
    LogScheduleCount = 0;
    MailConfigCount = 0;
    // The operator entry is appended only after the clear, which puts it at index 0 of both lists.
    CurrentValues.append(OperatorEntryName, operatorName);
    PreviousValues.append(OperatorEntryName, operatorName);
}

void VariableRegistry::store(int i, const QString& value)
{
    if (i < 0) return;
    PreviousValues.beginUpdate();
    // The whole current entry is copied to the previous list before the current value changes, so
    // the previous list holds the value from before this store.
    PreviousValues.setEntry(i, CurrentValues.entry(i));
    PreviousValues.endUpdate();
    CurrentValues.beginUpdate();
    CurrentValues.setValue(i, value);
    CurrentValues.endUpdate();
}

int VariableRegistry::appendBoth(const QString& name, const QString& current, const QString& previous)
{
    // The previous list is appended first, and the index comes from CurrentValues. The two indices
    // match only while both lists have the same length.
    PreviousValues.append(name, previous);
    return CurrentValues.append(name, current);
}

void VariableRegistry::setOperator(const QString& operatorName)
{
    const int i = indexOf(OperatorEntryName);
    if (i < 0) {
        appendBoth(OperatorEntryName, operatorName, operatorName);
        return;
    }
    // Both lists get the same entry, so after an operator change the previous value equals the new
    // one.
    CurrentValues.setEntry(i, {OperatorEntryName, operatorName, true});
    PreviousValues.setEntry(i, {OperatorEntryName, operatorName, true});
}

} // namespace qr
