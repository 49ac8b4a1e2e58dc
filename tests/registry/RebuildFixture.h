#pragma once
// A configuration database made from the schema, a few rows per test, and
// the registry rebuilt from it. Every test gets its own database file, file
// log and manual clock.
#include "platform/Clock.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qr::test {

class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Inserts one TagVariable row (column -> value; a null QVariant writes
    // NULL) and returns its ID.
    int addVariable(const QVariantMap& columns);
    // Inserts one row into any table of the schema.
    int addRow(const QString& table, const QVariantMap& columns);
    void exec(const QString& sql);

    void rebuild();
    // Lines the file log got since the last call ("yyyy-... ; " cut off).
    QStringList takeLog();

    // The text of CurrentValues / PreviousValues entry i.
    QString cur(int i) const { return registry.CurrentValues.textAt(i); }
    QString prev(int i) const { return registry.PreviousValues.textAt(i); }
    // All entry texts of a list.
    static QStringList texts(const ValueList& list);

    QTemporaryDir dir;
    QSqlDatabase db;
    QString connection;
    ManualClock clock;
    VariableRegistry registry;
    ReloadContext context;

private:
    qint64 m_logRead = 0;
};

} // namespace qr::test
