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
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// "type:value" of a cell of the first sheet.
inline QString workbookCell(const QJsonObject& book, int row, int column)
{
    const QJsonArray c = book[QStringLiteral("rows")].toArray()[row].toArray()[column].toArray();
    return c[0].toString() + QLatin1Char(':') + c[1].toString();
}

} // namespace qr::test
