/*
 * Lists the device paths of a DevicePaths store in a read-only two-column table and opens TForm12
 * to add or change one, through the replaceable runEditor. m_rows holds the rows of the last
 * reload in the table's order, so a table row index is also an index into m_rows; currentTopicId,
 * selectTopic and the buttons rely on that. After an accepted edit or a delete the list is read
 * again and the selection put back, and a given device-link flag is set true.
 */
#include "editor/variables/TForm11.h"

#include "platform/ColumnTitles.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/WheelNeedsFocus.h"
#include "editor/variables/TForm12.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

TForm11::TForm11(DevicePaths& paths, Dialogs& dialogs, bool* deviceLinkEnabled, QWidget* parent)
    : QDialog(parent), m_paths(paths), m_dialogs(dialogs), m_deviceLinkEnabled(deviceLinkEnabled)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Path Name"));
    // The default runs the editor modally; its result decides whether edit reloads the list.
    runEditor = [](TForm12& editor) { return editor.exec(); };
    list = new QTableWidget(0, 2);
    list->setHorizontalHeaderLabels({QStringLiteral("Path ID"), QStringLiteral("Path Name")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    connect(list, &QTableWidget::cellDoubleClicked, this, [this] { guarded([this] { DBGrid1DblClick(); }); });

    newButton = new QPushButton(QStringLiteral("New.."));
    modifyButton = new QPushButton(QStringLiteral("Modify.."));
    deleteButton = new QPushButton(QStringLiteral("Delete"));
    doneButton = new QPushButton(QStringLiteral("Done"));
    connect(newButton, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(modifyButton, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    connect(doneButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newButton, modifyButton, deleteButton}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(doneButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    keepColumnTitlesWholeIn(this);
    // The list is filled before the first show, so the selection code below has rows to work on.
    reload();
}

void TForm11::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time the dialog is shown the first path is selected, whatever row reload kept.
    FormActivate();
}

void TForm11::reload()
{
    // The id is read before m_rows is replaced, because currentTopicId indexes the old rows.
    const int keep = currentTopicId();
    m_rows = m_paths.list();
    list->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        list->setItem(i, 0, new QTableWidgetItem(m_rows[i].value(QStringLiteral("TopicID")).toString()));
        list->setItem(i, 1, new QTableWidgetItem(m_rows[i].value(QStringLiteral("TopicName")).toString()));
    }
    // A kept id that no longer exists, as after a delete, or no id at all falls back to the first
    // row; an empty list selects nothing.
    if (!selectTopic(keep) && !m_rows.isEmpty()) list->selectRow(0);
}

int TForm11::currentTopicId() const
{
    const int row = list->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows[row].value(QStringLiteral("TopicID")).toInt() : 0;
}

bool TForm11::selectTopic(int topicId)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (topicId > 0 && m_rows[i].value(QStringLiteral("TopicID")).toInt() == topicId) {
            list->selectRow(i);
            return true;
        }
    return false;
}

void TForm11::FormActivate()
{
    if (!m_rows.isEmpty()) list->selectRow(0);
}

void TForm11::edit(PathRow row)
{
    // The editor gets its own copy of the row; m_rows stays as it is unless the edit is accepted
    // and the list read again.
    TForm12 editor(m_paths, std::move(row), m_deviceLinkEnabled, this);
    if (runEditor(editor) == QDialog::Accepted) {
        reload();
        // post wrote the TopicID of a new path into the editor's row, so a path just stored as,
        // say, TopicID 7 ends up selected by that id.
        selectTopic(editor.row().value(QStringLiteral("TopicID")).toInt());
    }
}

void TForm11::Button2Click()
{
    edit(DevicePaths::newRecord());
}

void TForm11::Button3Click()
{
    const int row = list->currentRow();
    // With no current row there is nothing to edit.
    if (row < 0 || row >= m_rows.size()) return;
    edit(m_rows[row]);
}

void TForm11::DBGrid1DblClick()
{
    Button3Click();
}

void TForm11::Button4Click()
{
    const int row = list->currentRow();
    if (row < 0 || row >= m_rows.size()) return;
    const QString question = QStringLiteral("Really delete ") + QLatin1Char('"') +
                             m_rows[row].value(QStringLiteral("TopicName")).toString() + QLatin1Char('"') +
                             QLatin1Char('?');
    // Only a Yes answer deletes; any other answer leaves the list as it is.
    if (m_dialogs.ask(question, true) != Answer::Yes) return;
    m_paths.remove(m_rows[row].value(QStringLiteral("TopicID")).toInt());
    // The flag is set only after remove has returned, so a failed delete leaves it untouched; a
    // null flag is skipped.
    if (m_deviceLinkEnabled) *m_deviceLinkEnabled = true;
    reload();
}

} // namespace qr
