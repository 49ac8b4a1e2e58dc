#pragma once
// "Database Log Configuration": edits the history-server settings of the
// configurasi row, tests the connection, creates the history database, and
// when it closes copies the row into HistoryServerSettings and retargets the
// history connections (left closed: each opens again when next used).
#include "common/HistoryServerSettings.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlDatabase>
#include <functional>

namespace qr {

class TForm22 : public QDialog {
    Q_OBJECT
public:
    // config: the configuration database holding configurasi; settings: the
    // main window's HistoryServerSettings, written when the dialog closes.
    TForm22(QSqlDatabase config, HistoryServerSettings& settings, QWidget* parent = nullptr);

    // Reads the configurasi row into the editors (done by the constructor).
    void loadRow();
    // The settings as the editors hold them.
    HistoryServerSettings edited() const;

    void bsSkinButton26Click(); // "Test Database Connection"
    void bsSkinButton27Click(); // "Create Database and Table's"
    void FormClose();           // stores the row, copies it into the settings, retargets


    QLineEdit* Host = nullptr;
    QSpinBox* Port = nullptr;
    QLineEdit* User = nullptr;
    QLineEdit* Password = nullptr;
    QCheckBox* Direct = nullptr;
    QSpinBox* TimeOut = nullptr;
    QLineEdit* Database = nullptr;

    // Every way of closing the dialog ends here.
    void done(int result) override;

private:
    void postRow();

    QSqlDatabase m_config;
    HistoryServerSettings& m_settings;
};

} // namespace qr
