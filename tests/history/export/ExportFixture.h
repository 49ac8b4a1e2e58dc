/*
 * Runs exports against one process-wide application, without a display unless the environment
 * names a platform. SetUp installs the scripted dialogs and the recording desktop opener, then
 * fills a four-column model with two rows. The model's header names are the same as the second
 * field of each column in gridColumns. TearDown first waits for every started export before it
 * uninstalls the dialogs and the desktop, so a result that comes late still finds them installed.
 * readWorkbook and cell wrap the reader's free functions so tests can call them unqualified.
 */
#pragma once
// A small typed table for the exports, the scripted dialogs and desktop,
// and a reader of workbooks through python3-openpyxl. Exports write on a
// worker and tell their result through the event loop: exported() waits.
#include "history/export/BackgroundExport.h"
#include "history/export/ExportDataSet.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "peers/TempDir.h"
#include "history/export/WorkbookReader.h"

#include <QApplication>
#include <QDateTime>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace qr::test {

inline QApplication& exportApp()
{
    // argc and argv are static because a QApplication needs them valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "test_export";
    static char* argv[] = {name, nullptr};
    // The lambda runs once per process, and the application is never deleted, so every test in the
    // process shares it.
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Runs the event loop until every export started has told its result.
inline void exported() { ASSERT_TRUE(BackgroundExports::waitIdle()) << "an export never told its result"; }

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        exportApp();
        Dialogs::install(dialogs);
        DesktopOpen::install(desktop);
        // Four columns hold the date and time, the value, the alarm flag and the message.
        model.setColumnCount(4);
        const QStringList names{QStringLiteral("Tanggal"), QStringLiteral("DataValue"), QStringLiteral("IsAlarm"),
                                QStringLiteral("AlarmMessage")};
        for (int c = 0; c < 4; ++c) model.setHeaderData(c, Qt::Horizontal, names[c]);
        // The first row's message carries <, > and &, which an HTML export has to escape. The
        // second row holds a negative whole number and false.
        addRow(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 5)), 12.5, true, QStringLiteral("High <Level> & more"));
        addRow(QDateTime(QDate(2026, 12, 13), QTime(9, 30)), -3, false, QStringLiteral("Acknowledged"));
    }
    void TearDown() override
    {
        // Waiting here keeps an export from reporting its result after its hooks are gone.
        exported();
        Dialogs::install(nullptr);
        DesktopOpen::install(nullptr);
    }
    void addRow(const QDateTime& t, double v, bool b, const QString& text)
    {
        QList<QStandardItem*> row;
        // Each value is set under the EditRole, so its QDateTime, double, bool or QString type
        // stays in the variant.
        for (const QVariant& x : {QVariant(t), QVariant(v), QVariant(b), QVariant(text)}) {
            auto* item = new QStandardItem;
            item->setData(x, Qt::EditRole);
            row << item;
        }
        // appendRow passes the items' ownership to the model.
        model.appendRow(row);
    }
    std::vector<GridColumn> gridColumns() const
    {
        return {{QStringLiteral("Date Time"), QStringLiteral("Tanggal"), Qt::AlignLeft, true},
                {QStringLiteral("Value"), QStringLiteral("DataValue"), Qt::AlignRight, true},
                {QStringLiteral("Alarm"), QStringLiteral("IsAlarm"), Qt::AlignHCenter, true},
                {QStringLiteral("Message"), QStringLiteral("AlarmMessage"), Qt::AlignLeft, true}};
    }

    static QJsonObject readWorkbook(const QString& file) { return qr::test::readWorkbook(file); }
    static QString cell(const QJsonObject& book, int row, int column) { return workbookCell(book, row, column); }

    // Tests keep these pointers to queue the files and answers to return, and to read the boxes
    // shown and the files opened.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingDesktopOpen> desktop = std::make_shared<RecordingDesktopOpen>();
    QStandardItemModel model;
    TempDir dir{QStringLiteral("export")};
};

} // namespace qr::test
