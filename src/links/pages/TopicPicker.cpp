/*
 * Runs a modal picker over the MQTTTopics table, with a search edit, a one-column read-only grid,
 * and Select and Cancel buttons that accept or reject the dialog. Every filter change sets the
 * condition on the shared TableRows and reopens it, so the grid reloads. Focusing the search edit
 * resets the filter to all named topics. Printable keys in the grid feed a timed type-ahead that
 * moves the current row. choose runs the dialog and reads TopicName from the current row.
 */
#include "links/pages/TopicPicker.h"

#include "links/pages/TopicSearch.h"
#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "platform/TableBinding.h"
#include "platform/WheelNeedsFocus.h"
#include "widgets/OddRowTint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

TopicPicker::TopicPicker(const QString& connectionName, QWidget* parent)
    : QDialog(parent), m_topics(connectionName, QStringLiteral("MQTTTopics"), QStringLiteral("TopicID"), this)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Topic Name List"));
    auto* layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Search"));
    // The dialog watches the edit so that the edit's focus-in can reset the filter in eventFilter.
    m_search->installEventFilter(this);
    layout->addWidget(m_search);
    m_topics.setColumns({{QStringLiteral("TopicName"), QStringLiteral("MQTT Topic Name"), false, true, {}}});
    m_grid = new RowsGrid(m_topics, this);
    m_grid->setObjectName(QStringLiteral("TopicGrid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // odd record numbers (the first row, the third, ...) light green, the others white
    tintOddRows(*m_grid, QColor(204, 253, 242));
    // The grid is watched too, so printable keys reach typeAhead before the grid handles them.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* select = new QPushButton(QStringLiteral("Select"), this);
    select->setObjectName(QStringLiteral("Select"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Neither button becomes the default when it has focus, so Enter is not taken as a press of
    // Select; keyPressEvent turns Enter into a move to the next control.
    select->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(select, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { guarded([&] { searchChanged(t); }); });
    keepColumnTitlesWholeIn(this);
    // The dialog starts with every topic whose name is non-empty.
    filter(QStringLiteral("TopicName > ''"), {});
}

void TopicPicker::filter(const QString& where, const QVariantList& values)
{
    m_topics.setFilter(where, values);
    m_topics.open();
}

void TopicPicker::searchChanged(const QString& text)
{
    const TopicSearch s = topicSearch(text);
    filter(s.where, s.values);
}

void TopicPicker::typeAhead(const QString& key, qint64 nowMs)
{
    // Example: "a" at 0 ms and then "b" at 600 ms build "ab"; a "c" at 1700 ms, 1100 ms later,
    // starts over at "c". Because m_lastKeyMs starts at -1, the very first key always starts over.
    if (m_lastKeyMs >= 0 && nowMs - m_lastKeyMs <= 1000) m_typed += key;
    else m_typed = key;
    m_lastKeyMs = nowMs;
    for (int r = 0; r < m_topics.count(); ++r) {
        if (m_topics.valueAt(r, QStringLiteral("TopicName")).toString().startsWith(m_typed, Qt::CaseInsensitive)) {
            m_topics.setCurrent(r);
            return;
        }
    }
    // When no topic begins with the text, the text is dropped and the next key starts afresh; the
    // current row stays where it was.
    m_typed.clear();
}

void TopicPicker::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Focus moves to the search edit after the base show; the edit's focus-in passes through
    // eventFilter and reloads every named topic.
    m_search->setFocus();
}

void TopicPicker::keyPressEvent(QKeyEvent* e)
{
    // Enter anywhere moves to the next control
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TopicPicker::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_search && e->type() == QEvent::FocusIn) {
        guarded([this] { filter(QStringLiteral("TopicName > ''"), {}); });
    } else if (watched == m_grid && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            guarded([&] { typeAhead(key->text(), Clock::instance().monotonicMs()); });
            // Returning true consumes the key, so the grid does not also act on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TopicPicker::choose(QWidget* parent, const QString& connectionName, QString& topic)
{
    TopicPicker picker(connectionName, parent);
    // Select with no current row counts as no choice, and topic is left untouched.
    if (picker.exec() != QDialog::Accepted || picker.topics().current() < 0) return false;
    topic = picker.currentTopic();
    return true;
}

} // namespace qr
