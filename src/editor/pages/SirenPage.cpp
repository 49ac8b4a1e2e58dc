/*
 * Builds the siren settings page as a form whose fields are each bound to one column of the single
 * TagAlarm row held in m_row, so typing edits that row until it is posted or cancelled. The row is
 * read again on each programmatic show (through loadWhenFree), and a pending edit is dropped by
 * loadPage, Cancel and a non-spontaneous hide, and stored only by Save, the test button, or a Yes
 * in leavePage's question. The test button first posts any pending edit and then calls the siren
 * port. Its caption is kept in step with the port through a callback that the port holds.
 */
#include "editor/pages/SirenPage.h"

#include "alarms/SirenPort.h"
#include "editor/pages/PageSwitch.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/LoadWhenFree.h"
#include "platform/TableBinding.h"
#include "platform/UnsavedChanges.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qr {

namespace {

const QString TestCaption = QStringLiteral("Test Alarm Sound");
const QString StopCaption = QStringLiteral("Stop Alarm Sound");

// Creates a line edit named after its column, limited to 255 characters and bound to that column
// of the row, and adds it to the form under the label; the constructor keeps the returned pointer
// in a public member.
QLineEdit* textField(QWidget* page, QFormLayout* form, TableRows& row, const QString& label, const QString& field)
{
    auto* e = new QLineEdit(page);
    e->setObjectName(field);
    e->setMaxLength(255);
    bindLineEdit(e, row, field);
    form->addRow(label, e);
    return e;
}

// A pick list of the texts the port takes; other texts may be typed (and are
// shown as stored), and leave that port setting as it is.
QComboBox* choiceField(QWidget* page, QFormLayout* form, TableRows& row, const QString& label, const QString& field,
                       const QStringList& items)
{
    auto* c = new QComboBox(page);
    c->setObjectName(field);
    c->setEditable(true);
    // With NoInsert, a typed text that is confirmed is not added to the pick list, so the list
    // keeps only the fixed texts given here.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    bindChoice(c, row, field);
    form->addRow(label, c);
    return c;
}

} // namespace

// m_row works on the context's connection, on table TagAlarm keyed by ID, and has the page as its
// parent.
SirenPage::SirenPage(EditorContext& context, QWidget* parent)
    : EditorPage(context, parent), m_row(context.connectionName, QStringLiteral("TagAlarm"), QStringLiteral("ID"), this)
{
    setObjectName(QStringLiteral("PageSiren"));
    auto* layout = new QVBoxLayout(body());
    auto* title = new QLabel(QStringLiteral("Sirene Config"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    Port = textField(this, form, m_row, QStringLiteral("Port :"), QStringLiteral("Port"));
    BaudRate = choiceField(this, form, m_row, QStringLiteral("Baud Rate :"), QStringLiteral("BaudRate"),
                           {QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
                            QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
                            QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                            QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")});
    StopBits = choiceField(this, form, m_row, QStringLiteral("Stop Bits :"), QStringLiteral("StopBits"),
                           {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    DataBits = choiceField(this, form, m_row, QStringLiteral("Data Bits :"), QStringLiteral("DataBits"),
                           {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    Parity = choiceField(this, form, m_row, QStringLiteral("Parity :"), QStringLiteral("Parity"),
                         {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                          QStringLiteral("Space")});
    FlowControls = choiceField(this, form, m_row, QStringLiteral("Flow Control :"), QStringLiteral("FlowControls"),
                               {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
                                QStringLiteral("Custom")});
    SendOn = textField(this, form, m_row, QStringLiteral("Send On :"), QStringLiteral("SendOn"));
    SendOff = textField(this, form, m_row, QStringLiteral("Send Off :"), QStringLiteral("SendOff"));
    layout->addLayout(form);

    // The caption starts as TestCaption and is set from the port's state further down when the
    // context has a siren.
    bsSkinButton4 = new QPushButton(TestCaption, this);
    bsSkinButton4->setObjectName(QStringLiteral("bsSkinButton4"));
    layout->addWidget(bsSkinButton4, 0, Qt::AlignLeft);
    auto* bar = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Save Configuration"), this);
    saveButton->setObjectName(QStringLiteral("SaveSiren"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelSiren"));
    bar->addWidget(saveButton);
    bar->addWidget(cancelButton);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addStretch();
    connect(bsSkinButton4, &QPushButton::clicked, this, [this] { guarded([this] { testAlarmSound(); }); });
    connect(saveButton, &QPushButton::clicked, this, [this] { guarded([this] { save(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { guarded([this] { cancel(); }); });

    // The default target of Save and Cancel; both check that it is set before calling it, so it
    // may be replaced or emptied.
    showPanelPage = [this] { showEditorPage(this, QStringLiteral("PagePanel")); };

    // The caption follows the port wherever it is opened or closed (this
    // button, the alarm scan, the acknowledge).
    if (SirenPort* siren = context.siren) {
        // The port keeps this callback, so a QPointer is captured: once the button is destroyed it
        // reads null and the callback leaves the caption alone instead of touching a deleted
        // widget.
        QPointer<QPushButton> button = bsSkinButton4;
        siren->setCaption([button](const QString& caption) {
            if (button) button->setText(caption);
        });
        bsSkinButton4->setText(siren->isOpen() ? StopCaption : TestCaption);
    }
}

void SirenPage::loadPage()
{
    // A pending edit is cancelled, not posted, so the close and open that follow read the row as
    // stored.
    if (m_row.editing()) m_row.cancel(); // only "Save" stores it
    m_row.close();
    m_row.open();
    // The caption is set again on each load from whether the port is open at that moment.
    if (SirenPort* siren = context().siren) bsSkinButton4->setText(siren->isOpen() ? StopCaption : TestCaption);
}

void SirenPage::save()
{
    // Only an edit in progress is posted; with no edit, Save just goes back to the Panel page.
    if (m_row.editing()) m_row.post();
    if (showPanelPage) showPanelPage();
}

void SirenPage::cancel()
{
    if (m_row.editing()) m_row.cancel();
    if (showPanelPage) showPanelPage();
}

void SirenPage::leavePage()
{
    // The question is asked with whether the row has changed, posting the row for one answer and
    // cancelling the edit for the other.
    askToSaveChanges(context().boxes(), QStringLiteral("Sirene Config"), m_row.changed(), [this] { m_row.post(); },
                     [this] { m_row.cancel(); });
}

void SirenPage::testAlarmSound()
{
    // The edit is posted first so that the test runs with the settings as stored in TagAlarm, not
    // with the old ones.
    if (m_row.editing()) m_row.post();
    if (SirenPort* siren = context().siren) siren->bsSkinButton4Click();
}

void SirenPage::showEvent(QShowEvent* e)
{
    EditorPage::showEvent(e);
    RunState* state = context().state;
    // Spontaneous shows, such as the window being restored, and shows during the editor's load do
    // not read the row again, so an edit in progress survives them.
    if (e->spontaneous() || (state && state->LoadingEditor)) return;
    // shown while another program holds the file: filled once it is free
    loadWhenFree(this, ConfigDatabase::pathOf(context().database()), [this] { loadPage(); });
}

void SirenPage::hideEvent(QHideEvent* e)
{
    EditorPage::hideEvent(e);
    // Only a hide the program causes drops the edit; a spontaneous hide, such as minimising the
    // window, keeps what was typed.
    if (!e->spontaneous() && m_row.editing()) guarded([this] { m_row.cancel(); });
}

} // namespace qr
