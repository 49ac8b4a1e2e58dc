// The chart window's details page (the variable's tagitem row and today's
// statistics), its alarm settings page with the rebuild of the running
// alarm records, and the way to the data-log viewer's map.
#include "history/viewers/TForm28.h"

#include "common/AppException.h"
#include "history/viewers/ViewerQueries.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/MarkedTimer.h"
#include "platform/ProgramFolderPath.h"
#include "platform/SqlExec.h"
#include "platform/TestSoundButton.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberText.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace qr {

namespace {

// Object names of the ten tag fields, in the column order that tagItemRow selects, so index i in
// TagField, in this table and in a fetched row all refer to the same column.
const char* const TagFieldNames[10] = {"ID",       "ItemName", "Description", "Units",     "Minimum",
                                       "Maximum",  "Location", "Latitude",    "Longitude", "Elevation"};
// Captions for the labels beside each field, in the same order as TagFieldNames.
const char* const TagFieldCaptions[10] = {"ID",        "Item Name", "Description", "Units",     "Minimum",
                                          "Maximum",   "Location",  "Latitude",    "Longitude", "Elevation"};
// Indexes of the two numeric columns: showTagItem formats them as numbers, and bsSkinButton2Click
// parses them before the row is written.
constexpr int MinimumField = 4, MaximumField = 5;

// A null column gives an empty text rather than "0", so an unset limit or statistic stays blank.
QString numberText(const QVariant& v) { return v.isNull() ? QString() : FloatToStr(v.toDouble()); }

// A date column that holds no date shows nothing.
QString timeText(const QVariant& v)
{
    const QDateTime t = v.toDateTime();
    // Both a null and an invalid date give an empty string; any other time is shown through the
    // day-count form that DateTimeToStr takes.
    return v.isNull() || !t.isValid() ? QString() : DateTimeToStr(toDayCount(t));
}

} // namespace

// Builds the details page: ten labelled fields in two columns of five with an Update Tag button,
// beside a grid of today's statistics; the tag group gets stretch 3 against 2 for the statistics.
QWidget* TForm28::buildDetailPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("FormDetail"));
    auto* l = new QHBoxLayout(page);
    l->setContentsMargins(4, 2, 4, 2);

    auto* tag = new QGroupBox(page);
    auto* g = new QGridLayout(tag);
    g->setVerticalSpacing(2);
    // Field i goes to row i % 5 and column pair (i / 5) * 2; for example field 7 (Latitude) lands
    // in row 2, with its label in column 2 and its editor in column 3.
    for (int i = 0; i < 10; ++i) {
        TagField[i] = new QLineEdit(tag);
        TagField[i]->setObjectName(QString::fromLatin1(TagFieldNames[i]));
        g->addWidget(new QLabel(QString::fromLatin1(TagFieldCaptions[i]), tag), i % 5, (i / 5) * 2);
        g->addWidget(TagField[i], i % 5, (i / 5) * 2 + 1);
        // Only textEdited, which user typing emits, sets the flag; setText in showTagItem does
        // not, so loading a row leaves it clear.
        connect(TagField[i], &QLineEdit::textEdited, this, [this] { m_tagEdited = true; });
    }
    TagField[0]->setReadOnly(true); // the row's key
    auto* update = new QPushButton(QStringLiteral("Update Tag"), tag);
    connect(update, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton2Click(); }); });
    // Row 5 is below the five field rows, and column 3 is the right-hand editor column.
    g->addWidget(update, 5, 3, Qt::AlignRight);
    l->addWidget(tag, 3);

    auto* today = new QGroupBox(page);
    auto* s = new QGridLayout(today);
    s->setVerticalSpacing(2);
    auto* heading = new QLabel(QStringLiteral("TODAY STATISTIC"), today);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    s->addWidget(heading, 0, 0, 1, 3);
    // Adds one statistics row: the caption in column 0 and the value label in column 1; when time
    // is given, a third label goes in column 2 and is stored through that pointer.
    auto row = [today, s](int r, const QString& caption, QLabel*& value, QLabel** time) {
        s->addWidget(new QLabel(caption, today), r, 0);
        value = new QLabel(today);
        s->addWidget(value, r, 1);
        if (time) {
            *time = new QLabel(today);
            s->addWidget(*time, r, 2);
        }
    };
    row(1, QStringLiteral("Minimum Value"), StatMinimum, &StatMinimumTaken);
    row(2, QStringLiteral("Average Value"), StatAverage, nullptr);
    row(3, QStringLiteral("Mamixmum Value"), StatMaximum, &StatMaximumTaken);
    row(4, QStringLiteral("Modus Value"), StatModus, nullptr);
    row(5, QStringLiteral("Today Recorded"), StatRecorded, &StatRecordedPeriod);
    row(6, QStringLiteral("Last Data"), StatLastData, &StatLastTime);
    // Stretch below the last row keeps the statistics packed at the top.
    s->setRowStretch(7, 1);
    l->addWidget(today, 2);
    return page;
}

// Builds the alarm settings page; Image2Click fills its widgets and bsSkinButton3Click reads them
// back, while Save and Cancel both return to the details page.
QWidget* TForm28::buildAlarmPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("FormAlarm"));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 2, 4, 2);
    auto* heading = new QLabel(QStringLiteral("Seting Alarm"), page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    l->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    EnableAlarm = new QCheckBox(QStringLiteral("Enable Alarm  Logger"), page);
    AlarmPriority = new QSpinBox(page);
    // Priority range is 1 to 5; Image2Click shows 1 when the stored priority is null.
    AlarmPriority->setRange(1, 5);
    LowLimit = new QLineEdit(page);
    LowMessage = new QLineEdit(page);
    HighLimit = new QLineEdit(page);
    HighMessage = new QLineEdit(page);
    EnableSound = new QCheckBox(QStringLiteral("Enable Alarm  Sournd"), page);
    eSoundClip = new QLineEdit(page);
    // The path is not typed; it is set only through eSoundClipAfterExecute after the chooser
    // returns a file.
    eSoundClip->setReadOnly(true);
    auto* chooser = new QToolButton(page);
    chooser->setText(QStringLiteral("..."));
    connect(chooser, &QToolButton::clicked, this, [this] { guarded([this] { eSoundClipBeforeExecute(); }); });
    btnSound = new QPushButton(TestAlarmCaption, page);
    connect(btnSound, &QPushButton::clicked, this, [this] { guarded([this] { btnSoundClick(); }); });
    grid->addWidget(EnableAlarm, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Alarm Priority"), page), 0, 2);
    grid->addWidget(AlarmPriority, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Low Limit"), page), 1, 0);
    grid->addWidget(LowLimit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Low Message"), page), 1, 2);
    grid->addWidget(LowMessage, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("High Limit"), page), 2, 0);
    grid->addWidget(HighLimit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("High Message"), page), 2, 2);
    grid->addWidget(HighMessage, 2, 3);
    grid->addWidget(EnableSound, 3, 0, 1, 2);
    grid->addWidget(btnSound, 3, 3, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Sound File"), page), 4, 0);
    auto* clip = new QHBoxLayout;
    clip->addWidget(eSoundClip, 1);
    clip->addWidget(chooser);
    grid->addLayout(clip, 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    l->addLayout(grid);
    l->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = new QPushButton(QStringLiteral("Save"), page);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    connect(save, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton3Click(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([this] { bsSkinButton4Click(); }); });
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    return page;
}

// Returns the ten columns in TagFieldNames order, or an empty list when no row has this ID and a
// non-empty ItemName; among several such rows, the one with the lowest LogID is taken.
QVariantList TForm28::tagItemRow(const QSqlDatabase& db, int id)
{
    QSqlQuery t = execSql(db,
                          QStringLiteral("SELECT ID, ItemName, Description, Units, Minimum, Maximum, Location, Latitude, "
                                         "Longitude, Elevation FROM tagitem WHERE ID = ? AND ItemName <> '' ORDER BY LogID LIMIT 1"),
                          {id});
    QVariantList row;
    if (t.next())
        for (int i = 0; i < 10; ++i) row << t.value(i);
    return row;
}

// Precondition: row holds all ten columns, as any non-empty result of tagItemRow does.
void TForm28::showTagItem(const QVariantList& row)
{
    m_itemName = row[1].toString();
    m_minimum = row[4].toDouble(); // null counts as 0
    m_maximum = row[5].toDouble();
    for (int i = 0; i < 10; ++i)
        TagField[i]->setText(i == MinimumField || i == MaximumField ? numberText(row[i]) : row[i].toString());
    // The fields now match the stored row, so nothing counts as edited until the user types again.
    m_tagEdited = false;
}

// Queues a read of today's statistics on the history database; the result is applied later by the
// TodayStats overload, and a failure goes to readFailed.
void TForm28::showTodayStats()
{
    // The id and the day are captured by value, so the read uses the values from the time of the
    // request even if m_id changes before it runs.
    const int id = m_id;
    // Today is the calendar date of the application clock's current time, converted from its day
    // count.
    const QDate day = fromDayCount(Clock::instance().now()).date();
    m_reads.read(
        *m_host.history,
        [this, id, day](const QSqlDatabase& db) -> HistoryReads::Answer {
            const viewers::TodayStats s = viewers::readTodayStats(db, id, day);
            // The answer runs later, so s is captured by value rather than by reference.
            return [this, s] { guarded([&] { showTodayStats(s); }); };
        },
        [this](const QString&) { readFailed(); });
}

void TForm28::showTodayStats(const viewers::TodayStats& s)
{
    StatMinimum->setText(numberText(s.MinData));
    StatMinimumTaken->setText(timeText(s.MinTaken));
    StatAverage->setText(numberText(s.AvgData));
    StatMaximum->setText(numberText(s.MaxData));
    StatMaximumTaken->setText(timeText(s.MaxTaken));
    StatModus->setText(numberText(s.ModeValue));
    // A null count shows as blank, not as "0".
    StatRecorded->setText(s.Count.isNull() ? QString() : s.Count.toString());
    const QString first = timeText(s.MinTime), last = timeText(s.MaxTime);
    // The period reads "first - last" and stays blank whenever the first time is missing.
    StatRecordedPeriod->setText(first.isEmpty() ? QString() : first + QStringLiteral(" - ") + last);
    StatLastData->setText(numberText(s.LastValue));
    StatLastTime->setText(timeText(s.LastTime));
    // Applying the statistics also switches the window to the details page.
    Pages->setCurrentIndex(FormDetail);
}

// Writes the typed tag fields, if any, and reads the row back; both steps run in one request on
// the history database, off the main thread.
void TForm28::bsSkinButton2Click()
{
    // Does nothing until m_ready is set.
    if (!m_ready) return;
    QVariantList update; // the row's new values; empty: nothing was typed
    if (m_tagEdited) {
        // Both slots start as null QVariants, so an empty limit field is written as null.
        QVariant limits[2];
        for (int i : {MinimumField, MaximumField}) {
            const QString text = TagField[i]->text().trimmed();
            double v = 0;
            if (text.isEmpty()) continue; // stored as null, read as 0
            // At the first limit that fails to parse, checking Minimum before Maximum, a warning
            // is shown, focus moves to that field and nothing is written.
            if (!TryStrToFloat(text, v)) {
                Dialogs::instance().message(BoxKind::Warning, QStringLiteral("'") + text + QStringLiteral("' is not a valid number"));
                TagField[i]->setFocus();
                return;
            }
            // i - MinimumField maps Minimum to slot 0 and Maximum to slot 1.
            limits[i - MinimumField] = v;
        }
        // The order matches the UPDATE placeholders: nine columns, then the ID for the WHERE
        // clause; the read-only ID column itself is never changed.
        update = {TagField[1]->text(), TagField[2]->text(), TagField[3]->text(), limits[0], limits[1], TagField[6]->text(),
                  TagField[7]->text(), TagField[8]->text(), TagField[9]->text(), m_id};
        // what is typed from now on is typed after this save
        m_tagEdited = false;
    }
    // the row written and read back off the main thread (a busy cursor meanwhile)
    const int id = m_id;
    m_reads.read(
        *m_host.history,
        [this, id, update](const QSqlDatabase& d) -> HistoryReads::Answer {
            // With no edits only the read-back runs, so the button then just refreshes the row.
            if (!update.isEmpty())
                execSql(d,
                        QStringLiteral("UPDATE tagitem SET ItemName = ?, Description = ?, Units = ?, Minimum = ?, Maximum = ?, "
                                       "Location = ?, Latitude = ?, Longitude = ?, Elevation = ? WHERE ID = ?"),
                        update);
            QVariantList row = tagItemRow(d, id);
            // The confirmation appears whenever the request succeeds, even when nothing was
            // updated or no row came back.
            return [this, row] {
                // what was typed meanwhile stays for the next save
                if (!row.isEmpty() && !m_tagEdited) showTagItem(row);
                Dialogs::instance().message(BoxKind::Confirmation, QStringLiteral("Save Data To Database Completed Succesfully"));
            };
        },
        [this, edited = !update.isEmpty()](const QString&) {
            if (edited) m_tagEdited = true; // not stored: still to be saved
            readFailed();
        });
}

// Closes this dialog, then asks the host, if it supplied the callback, to open the data-log viewer
// at the same variable; the id is copied before reject.
void TForm28::Image1Click()
{
    const int id = m_id;
    reject();
    if (m_host.openDataLog) m_host.openDataLog(id);
}

// Loads the current variable's alarm settings from TagVariable and shows the alarm page; with id 0
// or no matching row, the page stays as it is.
void TForm28::Image2Click()
{
    if (m_id == 0) return;
    // Passing false takes the named connection as it is, without opening it.
    QSqlQuery q = execSql(QSqlDatabase::database(m_host.configConnection, false),
                          QStringLiteral("SELECT EnableAlarm, AlarmPriority, LowLimit, LowMessage, HighLimit, HighMessage, "
                                         "EnableSound, SoundClip FROM TagVariable WHERE ID = ?"),
                          {m_id});
    if (!q.next()) return;
    EnableAlarm->setChecked(q.value(0).toBool());
    // A null priority shows as 1, the lowest value the spin box allows.
    AlarmPriority->setValue(q.value(1).isNull() ? 1 : q.value(1).toInt());
    LowLimit->setText(q.value(2).toString());
    LowMessage->setText(q.value(3).toString());
    HighLimit->setText(q.value(4).toString());
    HighMessage->setText(q.value(5).toString());
    EnableSound->setChecked(q.value(6).toBool());
    eSoundClip->setText(q.value(7).toString().trimmed());
    // Marks the page as holding loaded values, so Save writes them back; Cancel and a completed
    // Save clear the mark.
    m_alarmEditing = true;
    Pages->setCurrentIndex(FormAlarm);
}

void TForm28::bsSkinButton4Click()
{
    m_alarmEditing = false;
    Pages->setCurrentIndex(FormDetail);
}

// Writes the alarm settings if they were loaded, then rebuilds the running alarm records with the
// alarm timer stopped, and restarts the timer only if the rebuild reports more than zero records.
void TForm28::bsSkinButton3Click()
{
    // Without loaded values, Save writes nothing but still rebuilds the alarm records.
    if (m_alarmEditing) {
        const QSqlDatabase config = QSqlDatabase::database(m_host.configConnection, false);
        execSql(config,
                QStringLiteral("UPDATE TagVariable SET EnableAlarm = ?, AlarmPriority = ?, LowLimit = ?, LowMessage = ?, "
                               "HighLimit = ?, HighMessage = ?, EnableSound = ?, SoundClip = ? WHERE ID = ?"),
                {EnableAlarm->isChecked(), AlarmPriority->value(), LowLimit->text(), LowMessage->text(), HighLimit->text(),
                 HighMessage->text(), EnableSound->isChecked(), eSoundClip->text(), m_id});
        m_alarmEditing = false;
    }
    // the running alarm records, made again while the alarm scan is stopped
    if (m_host.TimeAlarm) {
        // The timer is tagged Stopped and disabled before the rebuild, so no scan runs while the
        // records are being made again.
        m_host.TimeAlarm->setTag(tag::Stopped);
        m_host.TimeAlarm->setEnabled(false);
    }
    if (m_host.registry) {
        // When the count is zero or less, or when there is no registry at all, the timer stays
        // disabled and tagged Stopped.
        const int count = RebuildAlarmPoints(QSqlDatabase::database(m_host.configConnection, false), *m_host.registry);
        // The host is told of the rebuild whatever count it returned.
        if (m_host.alarmPointsRebuilt) m_host.alarmPointsRebuilt();
        if (count > 0 && m_host.TimeAlarm) {
            m_host.TimeAlarm->setTag(tag::Running);
            m_host.TimeAlarm->setEnabled(true);
        }
    }
    Pages->setCurrentIndex(FormDetail);
}

void TForm28::btnSoundClick()
{
    // The same button starts and stops the test sound; the clip text goes along with the program
    // folder that stored paths are related to.
    toggleTestSound(*btnSound, m_host.wave, eSoundClip->text(), m_host.programFolder, MissingSound::OffersStop);
}

void TForm28::eSoundClipBeforeExecute()
{
    // Only .wav files are offered, and the dialog starts in the program folder.
    const QString file = Dialogs::instance().openFile(QString(), QStringLiteral("Wav Sound Files|*.wav"), m_host.programFolder);
    // Runs after the dialog returns, whether or not a file was chosen.
    restoreProgramFolder();
    if (!file.isEmpty()) eSoundClipAfterExecute(file);
}

void TForm28::eSoundClipAfterExecute(const QString& fileName)
{
    // The chosen file is stored in the form that pathInProgramFolder gives it for the program
    // folder.
    eSoundClip->setText(pathInProgramFolder(m_host.programFolder, fileName));
}

} // namespace qr
