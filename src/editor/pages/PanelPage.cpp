/*
 * Builds the editor's Panel page: a form with the current panel's fields, command buttons, and
 * links to the siren and broker pages. loadPage fills the form from panelRow for CurrentPanelID,
 * and Button5Click gathers the whole form into a PanelEdits for applyPanel. The background colour
 * is kept as a "colour" property on its button, and each set is reported to
 * context().backgroundPicked. The three dialogs live in the std::function members askPanelName,
 * choosePanel and chooseCloneSource, which are set here and called by the click handlers.
 */
#include "editor/pages/PanelPage.h"

#include "common/TColor.h"
#include "editor/EditorSidePanel.h"
#include "editor/PanelListDialog.h"
#include "editor/clone/PanelClone.h"
#include "editor/pages/BrokerPage.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "widgets/FlowLayout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qr {

namespace {

// Each click runs `click` inside guarded. The connection uses `parent` as its context, so it ends
// when the parent is destroyed.
QPushButton* button(const QString& caption, const char* name, QWidget* parent, std::function<void()> click)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    QObject::connect(b, &QPushButton::clicked, parent, [click = std::move(click)] { guarded(click); });
    return b;
}

QLineEdit* edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}


} // namespace

PanelPage::PanelPage(EditorContext& context, QWidget* parent) : EditorPage(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    auto* form = new QFormLayout;
    ePanelName = edit("ePanelName", this);
    eMenuLine1 = edit("eMenuLine1", this);
    eMenuLine2 = edit("eMenuLine2", this);
    // The dialog starts at the current colour. Cancel gives an invalid colour, which leaves the
    // colour unchanged.
    eBackGroundColor = button(QString(), "eBackGroundColor", this, [this] {
        const QColor chosen = QColorDialog::getColor(fromTColor(backgroundColour()), this);
        if (chosen.isValid()) setBackgroundColour(toTColor(chosen));
    });
    cbLandingPanel = new QCheckBox(QStringLiteral("Landing Page"), this);
    cbLandingPanel->setObjectName(QStringLiteral("cbLandingPanel"));
    cbWebPanel = new QCheckBox(QStringLiteral("This is Sub Panel / Windows Pop-up"), this);
    cbWebPanel->setObjectName(QStringLiteral("cbWebPanel"));
    bsSkinDBEdit4 = edit("bsSkinDBEdit4", this);
    // The parent-panel check runs on editingFinished, which comes with Return or with the loss of
    // focus.
    connect(bsSkinDBEdit4, &QLineEdit::editingFinished, this, [this] { guarded([this] { bsSkinDBEdit4Exit(); }); });
    form->addRow(QStringLiteral("Panel Name :"), ePanelName);
    form->addRow(QStringLiteral("Menu Title :"), eMenuLine1);
    form->addRow(QString(), eMenuLine2);
    form->addRow(QStringLiteral("Background Color :"), eBackGroundColor);
    form->addRow(cbLandingPanel);
    form->addRow(cbWebPanel);
    form->addRow(QStringLiteral("Parent Panel :"), bsSkinDBEdit4);
    layout->addLayout(form);

    Button5 = button(QStringLiteral("Update Quantrove"), "Button5", this, [this] { Button5Click(); });
    bsSkinButton2 = button(QStringLiteral("Create New Panel"), "bsSkinButton2", this, [this] { bsSkinButton2Click(); });
    bsSkinButton3 = button(QStringLiteral("Swicth Panel"), "bsSkinButton3", this, [this] { bsSkinButton3Click(); });
    SpeedButton1 = button(QStringLiteral("X"), "SpeedButton1", this, [this] { SpeedButton1Click(); });
    SpeedButton1->setToolTip(QStringLiteral("Delete Current Dashboard"));
    auto* commands = new QWidget(this);
    auto* flow = new FlowLayout(commands);
    for (QPushButton* b : {Button5, bsSkinButton2, bsSkinButton3, SpeedButton1}) flow->addWidget(b);
    layout->addWidget(commands);
    bsSkinButton18 = button(QStringLiteral("Clone From Other Panel"), "bsSkinButton18", this, [this] { bsSkinButton18Click(); });
    layout->addWidget(bsSkinButton18);

    auto* links = new QHBoxLayout;
    Label113 = button(QStringLiteral("Sirene Config"), "Label113", this, [this] { Label113Click(); });
    MQTTImg = button(QStringLiteral("Broker Config"), "MQTTImg", this, [this] { MQTTImgClick(); });
    for (QPushButton* b : {Label113, MQTTImg}) {
        b->setFlat(true);
        links->addWidget(b);
    }
    links->addStretch();
    layout->addLayout(links);

    // The global options are optional: the factory may be unset, and it may also return null.
    if (context.makeGlobalOptions)
        if (QWidget* options = context.makeGlobalOptions(this)) layout->addWidget(options);
    layout->addStretch();

    askPanelName = [this]() -> std::optional<QString> {
        NewPanelDialog f(window());
        if (f.exec() != QDialog::Accepted) return std::nullopt;
        return f.ePanelName->text();
    };
    // Returns nullopt on cancel. The dialog lists the panels and is given the current panel ID.
    choosePanel = [this]() -> std::optional<int> {
        PanelListDialog f(panelList(this->context()), this->context().state->CurrentPanelID, QStringLiteral("Edit Panel"), window());
        if (f.exec() != QDialog::Accepted) return std::nullopt;
        return f.selectedPanel();
    };
    // Returns 0 on cancel or when no panel is selected. cloneFromOtherPanel gets this function
    // itself and calls it.
    chooseCloneSource = [this]() -> int {
        PanelListDialog f(panelList(this->context()), this->context().state->CurrentPanelID, QStringLiteral("Clone Panel"), window());
        if (f.exec() != QDialog::Accepted) return 0;
        return f.selectedPanel().value_or(0);
    };
    // A starting colour for the page before any panel is loaded. Through setBackgroundColour, it
    // is also reported to backgroundPicked.
    setBackgroundColour(13421772);
}

// The colour is an integer in the TColor form: fromTColor turns it into a QColor, and toTColor
// turns a QColor back.
qint64 PanelPage::backgroundColour() const { return eBackGroundColor->property("colour").toLongLong(); }

void PanelPage::setBackgroundColour(qint64 colour)
{
    eBackGroundColor->setProperty("colour", colour);
    eBackGroundColor->setStyleSheet(QStringLiteral("background:%1;").arg(fromTColor(colour).name()));
    if (context().backgroundPicked) context().backgroundPicked(colour);
}

void PanelPage::loadPage()
{
    // When the current panel has no row, the default PanelEdits empty the form.
    const std::optional<PanelEdits> row = panelRow(context(), context().state->CurrentPanelID);
    const PanelEdits e = row.value_or(PanelEdits{});
    ePanelName->setText(e.PanelName);
    eMenuLine1->setText(e.MenuLine1);
    eMenuLine2->setText(e.MenuLine2);
    cbLandingPanel->setChecked(e.LandingPanel);
    cbWebPanel->setChecked(e.WebPanel);
    bsSkinDBEdit4->setText(e.URL);
    // The colour is set last, so backgroundPicked sees the loaded panel's colour.
    setBackgroundColour(e.BackgroundColor);
}

void PanelPage::Button5Click()
{
    PanelEdits e;
    e.PanelName = ePanelName->text();
    e.MenuLine1 = eMenuLine1->text();
    e.MenuLine2 = eMenuLine2->text();
    e.URL = bsSkinDBEdit4->text();
    e.LandingPanel = cbLandingPanel->isChecked();
    e.WebPanel = cbWebPanel->isChecked();
    e.BackgroundColor = backgroundColour();
    // Every field is written from the form as it stands, not only the changed ones.
    applyPanel(context(), e);
}

void PanelPage::bsSkinButton2Click()
{
    // If askPanelName is unset or the dialog is cancelled, nothing is created.
    const std::optional<QString> name = askPanelName ? askPanelName() : std::nullopt;
    if (!name) return;
    createPanel(context(), *name);
    // The side panel resets its pages to new-panel defaults, and then the name field gets the
    // focus for the new panel's name.
    if (EditorSidePanel* side = sidePanel()) side->showNewPanelDefaults();
    ePanelName->setFocus();
}

void PanelPage::bsSkinButton3Click()
{
    const std::optional<int> chosen = choosePanel ? choosePanel() : std::nullopt;
    // Choosing the panel already shown does nothing, so its page is not reloaded.
    if (!chosen || *chosen == context().state->CurrentPanelID) return;
    ShowPanelInEditor(context(), *chosen);
    showSidePage(QStringLiteral("PagePanel"));
}

void PanelPage::SpeedButton1Click()
{
    Dialogs& d = context().boxes();
    if (d.ask(QStringLiteral("Are You Sure To Delete This Current Quantrove ?")) != Answer::Ok) return;
    // Deletion happens only on Ok. When deletePanel returns false, an information box is shown
    // instead.
    if (!deletePanel(context())) d.message(BoxKind::Information, QStringLiteral("Is Not Found.."));
}

void PanelPage::bsSkinButton18Click()
{
    if (!cloneFromOtherPanel(context(), chooseCloneSource)) return;
    loadPage(); // the background colour taken over
    ePanelName->setFocus();
}

void PanelPage::bsSkinDBEdit4Exit()
{
    // A parent name is checked only when the panel is marked as a sub panel or pop-up.
    if (!cbWebPanel->isChecked()) return;
    const std::optional<QString> error = parentNameError(context(), bsSkinDBEdit4->text());
    if (!error) return;
    context().boxes().message(BoxKind::Error, *error);
    // The focus goes back only for a non-empty wrong name, so the user can leave an empty field
    // after the message.
    if (!bsSkinDBEdit4->text().isEmpty()) bsSkinDBEdit4->setFocus();
}

void PanelPage::Label113Click() { showSidePage(QStringLiteral("PageSiren")); }

void PanelPage::MQTTImgClick()
{
    EditorSidePanel* side = sidePanel();
    // The broker page is shown only when it exists and its enter() accepts.
    auto* broker = side ? qobject_cast<BrokerPage*>(side->page(QStringLiteral("PageBroker"))) : nullptr;
    if (!broker || !broker->enter()) return;
    side->showPage(QStringLiteral("PageBroker"));
}

EditorSidePanel* PanelPage::sidePanel() const
{
    // The nearest EditorSidePanel above this page, or null when the page is outside one.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* side = qobject_cast<EditorSidePanel*>(p)) return side;
    return nullptr;
}

void PanelPage::showSidePage(const QString& name)
{
    if (EditorSidePanel* side = sidePanel()) side->showPage(name);
}

} // namespace qr
