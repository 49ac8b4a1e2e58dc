#pragma once
// Reads a workbook back through python3-openpyxl.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace qr::test {

// {"sheets": [...], "rows": [[[type, value], ...], ...]}
inline QJsonObject readWorkbook(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/history/export/read_workbook.py"), file});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << "openpyxl cannot read " << file.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// "type:value" of a cell of the first sheet; a cell the workbook lacks (or
// a workbook that was never written) fails the test and reads "missing".
inline QString workbookCell(const QJsonObject& book, int row, int column)
{
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    const QJsonArray cells = row >= 0 && row < rows.size() ? rows.at(row).toArray() : QJsonArray();
    if (column < 0 || column >= cells.size()) {
        ADD_FAILURE() << "the workbook has no cell at row " << row << ", column " << column << " (" << rows.size()
                      << " rows)";
        return QStringLiteral("missing");
    }
    const QJsonArray c = cells.at(column).toArray();
    return c.at(0).toString() + QLatin1Char(':') + c.at(1).toString();
}

} // namespace qr::test
