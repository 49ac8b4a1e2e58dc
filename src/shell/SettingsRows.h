#pragma once
// The single-row settings tables of the configuration database, their default
// rows and the main window's run-time copies of them.
#include "common/HistoryServerSettings.h"
#include "common/SerialSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qr {

// Run-time copies of the TagInit options.
struct TagInitFlags {
    bool ShowDateTime = false;
    bool LockPanel = false;
    bool EditModbus = true;     // every widget write refused
    bool EnableEvent = true;    // writes confirmed
    bool ShowNewsTicker = false;
    bool ShowMenu = true;
    bool HideBottomPanel = false;
    bool EnableMQTTBroker = false;
    int MQTTBrokerPort = 1883;
    QString MQTTBrokerAddress; // the broker's listen address; empty: every interface
};

struct TagInitRow {
    TagInitFlags flags;
    bool LastKnownError = false; // becomes SafeMode at start
    QString ErrorMessage;
};

namespace settings {

// Each ensure* appends the table's default row when the table is empty and
// returns true when it did. They throw EDatabaseError on a database failure.
bool ensureTagInitRow(QSqlDatabase db);
bool ensureConfigurasiRow(QSqlDatabase db);
bool ensureTagAlarmRow(QSqlDatabase db);
bool ensureDefaultPanel(QSqlDatabase db, double nowDayCount);
// The Broker default row has an empty broker address, so no plant data
// leaves the machine until an address is set; an empty ClientName gives the
// machine-specific id at start.
bool ensureBrokerRow(QSqlDatabase db);

// Reads the first row. A missing column or a value of the wrong type throws
// an error that names the table and the column.
TagInitRow readTagInit(QSqlDatabase db);
HistoryServerSettings readHistoryServerSettings(QSqlDatabase db);
// The editor credentials (UserName, stored Password hash or text).
struct EditorCredentials {
    QString UserName;
    QString Password;
};
EditorCredentials readEditorCredentials(QSqlDatabase db);

// Records an error for the next start (SafeMode); ErrorMessage is cut to its
// column size. False when the record could not be written.
// False when the row could not be written; held (when given) then tells
// whether a lock was the cause, so the write may be tried again later.
bool recordLastKnownError(QSqlDatabase db, const QString& message, bool* held = nullptr);
bool clearLastKnownError(QSqlDatabase db, bool* held = nullptr);

// Settings of the serial port from the TagAlarm row: texts compared exactly;
// a text that matches no accepted value leaves that setting as it was.
SerialSettings serialSettingsFromTagAlarm(QSqlDatabase db, SerialSettings base = {});
void applyTagAlarmText(SerialSettings& s, const QString& column, const QString& text);

} // namespace settings
} // namespace qr
