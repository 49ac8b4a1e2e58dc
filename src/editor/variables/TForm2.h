#pragma once
// The variable picker "iOVariable Used For TALVO Quantrove for Industrial
// IoT": a list of the variables with three filters (name, kind, topic or
// source) and type-ahead on the name. It closes with one of three answers:
// use the current variable, create a new one, or nothing.
//
//     TForm2 picker(repository, parent);
//     const TForm2::Choice c = picker.run(currentVariableId);
//     if (c.result == TForm2::Result::Ok) ... c.variableId ...
#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qr {

class VariableRepository;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    enum class Result { Ok, Yes, Cancel }; // "Select", "Create New iOVariable", "Cancel"
    struct Choice {
        Result result = Result::Cancel;
        int variableId = 0; // the current variable when the dialog closed (0: none)
    };

    explicit TForm2(VariableRepository& repository, QWidget* parent = nullptr);

    // Shows the picker modally, placed on startId when given.
    Choice run(int startId = 0);
    // The answer of the last close (for a test that drives the picker without exec).
    Choice choice() const;

    // Handlers.
    void FormActivate();
    void DBGrid1KeyPress(QChar key); // type-ahead
    void Edit1Enter();
    void Edit2Enter();
    void Edit3Enter();
    void Edit1KeyUp();
    void Edit2KeyUp();
    void Edit3KeyUp();
    void selectClick();
    void cancelClick();
    void createClick();

    // The list as it stands.
    void reload();
    int currentId() const;
    bool selectId(int id);
    int rowCount() const;
    QString nameAt(int row) const;
    QString searchText() const { return m_search; }

    QTableWidget* list = nullptr;
    QLineEdit* edit1 = nullptr; // name
    QLineEdit* edit2 = nullptr; // kind
    QLineEdit* edit3 = nullptr; // MQTT topic or source
    QPushButton* selectButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* createButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Filter { None, Name, Kind, Source };
    void setFilter(Filter filter, const QString& text);
    void enterFilter(QLineEdit* entered);
    void finish(Result result);

    VariableRepository& m_repository;
    Filter m_filter = Filter::None;
    QString m_filterText;
    QList<int> m_ids;
    QString m_search;
    qint64 m_lastKeyMs = 0;
    Result m_result = Result::Cancel;
};

} // namespace qr
