#pragma once
// The topic picker "Topic Name List": the topics kept in MQTTTopics, a search
// edit above them (topics beginning with the text), "Select" and "Cancel".
// The variable editor offers it beside a variable's subscribe topic.
#include "platform/TableRows.h"

#include <QDialog>

class QLineEdit;

namespace qr {

class RowsGrid;

class TopicPicker : public QDialog {
    Q_OBJECT
public:
    explicit TopicPicker(const QString& connectionName, QWidget* parent = nullptr);

    TableRows& topics() { return m_topics; }
    QLineEdit* searchEdit() const { return m_search; }
    RowsGrid* grid() const { return m_grid; }
    QString currentTopic() const { return m_topics.value(QStringLiteral("TopicName")).toString(); }

    // The filter after a key in the search edit.
    void searchChanged(const QString& text);
    // A key typed in the grid at `nowMs` (the monotonic clock, so a change of
    // the wall clock neither joins nor splits keys): within 1000 ms of the one before it
    // extends the search text; the first topic beginning with it (in any
    // case) becomes current, else the search text starts again.
    void typeAhead(const QString& key, qint64 nowMs);
    QString typeAheadText() const { return m_typed; }

    // Shows the picker modally; true and the topic on "Select".
    static bool choose(QWidget* parent, const QString& connectionName, QString& topic);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void filter(const QString& where, const QVariantList& values);

    TableRows m_topics;
    QLineEdit* m_search;
    RowsGrid* m_grid;
    QString m_typed;
    qint64 m_lastKeyMs = -1;
};

} // namespace qr
