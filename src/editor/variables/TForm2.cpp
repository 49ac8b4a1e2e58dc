/*
 * Lets the user pick one variable from the TagVariable table of the repository's config
 * connection, with three filter fields and type-ahead on the name column. Typing in a filter calls
 * setFilter, which records the filter kind and text and rebuilds the list through reload; focus
 * entering a filter field clears the other two and drops the filter, so at most one filter applies
 * at a time. m_ids holds the variable ID of each table row in order, which currentId, selectId and
 * the type-ahead read. The buttons call finish, which records the Result that run and choice
 * report together with the current row's id.
 */
#include "editor/variables/TForm2.h"

#include "platform/Clock.h"
#include "platform/ColumnTitles.h"
#include "platform/ExceptionGuard.h"
#include "platform/WheelNeedsFocus.h"
#include "editor/variables/LikePattern.h"
#include "editor/variables/VariableRepository.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

namespace {

// Keys further apart than this start a new type-ahead search.
constexpr qint64 TypeAheadPauseMs = 1000;
const QColor OddRowTint(204, 253, 242); // $F2FDCC

} // namespace

TForm2::TForm2(VariableRepository& repository, QWidget* parent) : QDialog(parent), m_repository(repository)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("iOVariable Used For TALVO Quantrove for Industrial IoT"));
    edit1 = new QLineEdit;
    edit2 = new QLineEdit;
    edit3 = new QLineEdit;
    list = new QTableWidget(0, 3);
    list->setHorizontalHeaderLabels({QStringLiteral("iOVariable Name"), QStringLiteral("Data Type"),
                                     QStringLiteral("MQTT Topic Name / Formula Expression")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    list->setStyleSheet(QStringLiteral("QTableWidget { color: black; } "
                                       "QTableWidget::item:selected { color: white; background: navy; }"));
    // Printable keys typed into the list are taken by eventFilter for type-ahead instead of the
    // table's own key search.
    list->installEventFilter(this);
    // Focus entering a filter field is caught by eventFilter, which drops the filter.
    for (QLineEdit* e : {edit1, edit2, edit3}) e->installEventFilter(this);
    // textEdited fires only for typing, not for the clear() in enterFilter, so clearing the other
    // fields starts no filtering of its own.
    connect(edit1, &QLineEdit::textEdited, this, [this] { guarded([this] { Edit1KeyUp(); }); });
    connect(edit2, &QLineEdit::textEdited, this, [this] { guarded([this] { Edit2KeyUp(); }); });
    connect(edit3, &QLineEdit::textEdited, this, [this] { guarded([this] { Edit3KeyUp(); }); });

    selectButton = new QPushButton(QStringLiteral("Select"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    createButton = new QPushButton(QStringLiteral("Create New iOVariable"));
    // With no auto-default button, Enter pressed in the dialog presses no button and reaches
    // keyPressEvent instead.
    for (QPushButton* b : {selectButton, cancelButton, createButton}) b->setAutoDefault(false);
    connect(selectButton, &QPushButton::clicked, this, [this] { selectClick(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelClick(); });
    connect(createButton, &QPushButton::clicked, this, [this] { createClick(); });

    auto* filters = new QHBoxLayout;
    for (QLineEdit* e : {edit1, edit2, edit3}) filters->addWidget(e);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(createButton);
    buttons->addStretch();
    buttons->addWidget(selectButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    keepColumnTitlesWholeIn(this);
    resize(640, 480);
    reload();
}

TForm2::Choice TForm2::run(int startId)
{
    reload();
    // A start id not in the list leaves the row that reload chose.
    if (startId > 0) selectId(startId);
    exec();
    // The answer comes from m_result; exec's own return code is not used.
    return choice();
}

TForm2::Choice TForm2::choice() const
{
    return {m_result, currentId()};
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TForm2::FormActivate()
{
    // The list has the focus on show, so type-ahead works at once.
    list->setFocus();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // An Enter that reaches the form itself moves on to the next control.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edit1) Edit1Enter();
        else if (watched == edit2) Edit2Enter();
        else if (watched == edit3) Edit3Enter();
    } else if (watched == list && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only a single printable character goes to type-ahead; arrows and other keys keep their
        // usual table meaning. Returning true consumes the key so the table does not act on it as
        // well.
        if (text.size() == 1 && text.at(0).isPrint()) {
            guarded([&] { DBGrid1KeyPress(text.at(0)); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::reload()
{
    // The current id is read before m_ids is cleared below.
    const int keep = currentId();
    QString sql = QStringLiteral("SELECT ID, Notes, DataDisplay, TopicName, Scaling FROM TagVariable");
    switch (m_filter) {
    case Filter::None: break;
    case Filter::Name: sql += QStringLiteral(" WHERE Notes LIKE ? ESCAPE '\\'"); break;
    case Filter::Kind: sql += QStringLiteral(" WHERE DataDisplay LIKE ? ESCAPE '\\'"); break;
    case Filter::Source:
        sql += QStringLiteral(" WHERE (TopicName LIKE ? ESCAPE '\\') OR (Scaling LIKE ? ESCAPE '\\')");
        break;
    }
    sql += QStringLiteral(" ORDER BY Notes, ID");
    QSqlQuery q(QSqlDatabase::database(m_repository.configConnection(), false));
    q.prepare(sql);
    // One pattern is bound per placeholder: Source has two, for TopicName and Scaling, both from
    // the same text. Typed "A_1" binds "A\_1%", which matches values starting with the literal
    // "A_1".
    if (m_filter != Filter::None) q.addBindValue(likePrefix(m_filterText));
    if (m_filter == Filter::Source) q.addBindValue(likePrefix(m_filterText));
    m_ids.clear();
    list->setRowCount(0);
    // A query that does not run leaves the list empty.
    if (q.exec()) {
        while (q.next()) {
            const int row = int(m_ids.size());
            m_ids << q.value(0).toInt();
            list->insertRow(row);
            // The third column is made from TopicName and Scaling only, through
            // VariableRepository::remarks.
            const VariableRow shown{{QStringLiteral("TopicName"), q.value(3)}, {QStringLiteral("Scaling"), q.value(4)}};
            const QString texts[] = {q.value(1).toString(), q.value(2).toString(), VariableRepository::remarks(shown)};
            for (int c = 0; c < 3; ++c) {
                auto* item = new QTableWidgetItem(texts[c]);
                // Record numbers count from 1: the first row is an odd one.
                item->setBackground((row + 1) % 2 ? OddRowTint : QColor(Qt::white));
                item->setForeground(QColor(Qt::black));
                list->setItem(row, c, item);
            }
        }
    }
    // A kept id that is gone falls back to the first row; an empty list selects nothing.
    if (!selectId(keep) && !m_ids.isEmpty()) list->selectRow(0);
}

int TForm2::currentId() const
{
    const int row = list->currentRow();
    return row >= 0 && row < m_ids.size() ? m_ids[row] : 0;
}

bool TForm2::selectId(int id)
{
    // Ids of zero or less never match, so run(0) keeps reload's choice.
    const qsizetype row = id > 0 ? m_ids.indexOf(id) : -1;
    if (row < 0) return false;
    list->selectRow(int(row));
    return true;
}

int TForm2::rowCount() const
{
    return int(m_ids.size());
}

QString TForm2::nameAt(int row) const
{
    const QTableWidgetItem* item = list->item(row, 0);
    return item ? item->text() : QString();
}

void TForm2::DBGrid1KeyPress(QChar key)
{
    const qint64 now = Clock::instance().monotonicMs();
    // Keys within 1000 ms add up: "p" then "u" searches "pu" and selects the first name starting
    // with "pu" in any case; after a longer pause "u" is searched alone.
    if (now - m_lastKeyMs > TypeAheadPauseMs) m_search.clear();
    m_lastKeyMs = now;
    m_search += key;
    for (int row = 0; row < m_ids.size(); ++row)
        if (nameAt(row).startsWith(m_search, Qt::CaseInsensitive)) {
            list->selectRow(row);
            return;
        }
    // With no match the search is dropped, so the next key starts a new one.
    m_search.clear();
}

void TForm2::setFilter(Filter filter, const QString& text)
{
    m_filter = filter;
    m_filterText = text;
    reload();
}

void TForm2::enterFilter(QLineEdit* entered)
{
    for (QLineEdit* e : {edit1, edit2, edit3})
        if (e != entered) e->clear();
    // Entering any filter field lists every variable again; the entered field keeps its text until
    // it is edited.
    setFilter(Filter::None, {});
}

void TForm2::Edit1Enter() { enterFilter(edit1); }
void TForm2::Edit2Enter() { enterFilter(edit2); }
void TForm2::Edit3Enter() { enterFilter(edit3); }

void TForm2::Edit1KeyUp()
{
    const QString text = edit1->text();
    // A leading "%" asks for every name.
    if (text.isEmpty() || text.startsWith(QLatin1Char('%'))) setFilter(Filter::None, {});
    else setFilter(Filter::Name, text);
}

void TForm2::Edit2KeyUp()
{
    const QString text = edit2->text();
    // An empty kind field lists every variable; any other text filters on the start of
    // DataDisplay.
    setFilter(text.isEmpty() ? Filter::None : Filter::Kind, text);
}

void TForm2::Edit3KeyUp()
{
    const QString text = edit3->text();
    // Texts with formula characters list every variable.
    static const QString formulaMarks = QStringLiteral("*^$!()");
    const bool formula = std::any_of(text.begin(), text.end(), [](QChar c) { return formulaMarks.contains(c); });
    setFilter(text.isEmpty() || formula ? Filter::None : Filter::Source, text);
}

void TForm2::finish(Result result)
{
    // Yes and Cancel both close as Rejected; only m_result tells them apart.
    m_result = result;
    done(result == Result::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void TForm2::selectClick() { finish(Result::Ok); }
void TForm2::cancelClick() { finish(Result::Cancel); }
void TForm2::createClick() { finish(Result::Yes); }

} // namespace qr
