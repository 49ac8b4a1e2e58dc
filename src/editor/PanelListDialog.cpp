/*
 * Builds the two small modal dialogs of the panel commands: a list of panel names whose rows carry
 * their PanelID, with the current panel preselected, and a one-line name entry for a new panel.
 * Both share one OK/Cancel row that ends the dialog with accept or reject, so the caller reads
 * selectedPanel() or ePanelName only after exec() returns Accepted.
 */
#include "editor/PanelListDialog.h"

#include "platform/WheelNeedsFocus.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

namespace {

// OK is made the default button, so Enter accepts either dialog; it is returned so the list dialog
// can keep it as OkButton.
QPushButton* addButtons(QDialog* d, QBoxLayout* layout, const QString& ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* okButton = new QPushButton(ok, d);
    okButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), d);
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(okButton, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return okButton;
}

} // namespace

PanelListDialog::PanelListDialog(const std::vector<PanelListRow>& rows, int currentPanelId, const QString& okCaption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Panel List"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Panel Name"), this));
    DBGrid1 = new QListWidget(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    for (const PanelListRow& r : rows) {
        auto* item = new QListWidgetItem(r.PanelName, DBGrid1);
        // The key goes into UserRole, so selectedPanel returns the PanelID instead of matching on
        // the shown name.
        item->setData(Qt::UserRole, r.PanelID);
        if (r.PanelID == currentPanelId) DBGrid1->setCurrentItem(item);
    }
    // When no row has currentPanelId, for example 0, the first row is chosen, so OK has a
    // selection whenever the list has rows.
    if (!DBGrid1->currentItem() && DBGrid1->count() > 0) DBGrid1->setCurrentRow(0);
    layout->addWidget(DBGrid1);
    OkButton = addButtons(this, layout, okCaption);
    DBGrid1->setFocus();
}

std::optional<int> PanelListDialog::selectedPanel() const
{
    // Only an empty list leaves no current item, which gives nullopt.
    if (!DBGrid1->currentItem()) return std::nullopt;
    return DBGrid1->currentItem()->data(Qt::UserRole).toInt();
}

NewPanelDialog::NewPanelDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Create New Panel"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Panel Name :"), this));
    ePanelName = new QLineEdit(this);
    ePanelName->setObjectName(QStringLiteral("ePanelName"));
    row->addWidget(ePanelName);
    layout->addLayout(row);
    addButtons(this, layout, QStringLiteral("Create New Panel"));
}

void NewPanelDialog::showEvent(QShowEvent* e)
{
    // Emptied on each show, so the entry never offers a name typed before.
    ePanelName->clear();
    ePanelName->setFocus();
    QDialog::showEvent(e);
}

} // namespace qr
