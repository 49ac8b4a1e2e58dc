/*
 * Lists the current panel's picture rows in a grid, lets two double-clicks exchange the stored
 * attributes of two rows, and afterwards rebuilds every picture widget of the panel in ID order.
 * The first double-click takes a snapshot of all the panel's picture rows into m_firstPickView and
 * m_firstPickNames and marks the pick red. The second double-click runs exchange from that
 * snapshot inside one transaction, then clears both picks and reloads. Title clicks change m_sort,
 * which reload appends to its ORDER BY. reorderImages runs the dialog and, only when it is
 * accepted, frees the pictures and creates them again from the rows it reads back.
 */
#include "editor/dialogs/ReorderImagesDialog.h"

#include "common/FlagScope.h"
#include "dashboard/DragSource.h"
#include "dashboard/PicturePass.h"
#include "dashboard/RuntimeNames.h"
#include "editor/Transaction.h"
#include "editor/dialogs/RowGridLook.h"
#include "platform/ColumnTitles.h"
#include "platform/ComponentList.h"
#include "platform/SqlExec.h"
#include "platform/WheelNeedsFocus.h"
#include "widgets/Picture.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qr {

// Static, so the value outlives each dialog: a new dialog does not bold a title, yet its first
// title click still unbolds whatever column index an earlier dialog left here.
int ReorderImagesDialog::SortedColumnIndex = -1;

namespace {


// Entry i is the database field behind grid column i; DBGrid1TitleClick sorts by it and ignores
// any column index past the fourth.
const char* const GridFields[] = {"ImageNotes", "ImageLocation", "PosX", "PosY"};

// What an exchange swaps between two picture rows.
const QString Exchanged = QStringLiteral(
    "ImageNotes, ImageLocation, Visible, Transparent, LockImages, Notes, PosX, PosY, Height, Width, IDPanel, "
    "PanelHeight, PanelWidth, PanelLeft, PanelTop");

// Builds the SET list from Exchanged in the same order, as "ImageNotes = ?, ImageLocation = ?, …",
// so its 15 placeholders line up with the 15 values the snapshot keeps for each row.
QString assignments()
{
    QStringList parts;
    for (const QString& c : Exchanged.split(QStringLiteral(", "))) parts << c + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Builds the grid and the button, wires double-clicks to picking, title clicks to sorting and
// "Done.." to accept, then fills the grid from the current panel.
ReorderImagesDialog::ReorderImagesDialog(EditorContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Reorder Images Layout"));
    DBGrid1 = new QTableWidget(this);
    setUpRowGrid(DBGrid1, {QStringLiteral("Images Note"), QStringLiteral("Images Location"), QStringLiteral("Left"),
                           QStringLiteral("Top")});
    DBGrid1->horizontalHeader()->setCursor(Qt::PointingHandCursor);
    Button1 = new QPushButton(QStringLiteral("Done.."));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Double Click to Start Reorder Image on panel")));
    box->addWidget(DBGrid1);
    box->addWidget(Button1);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { DBGrid1DblClick(row); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &ReorderImagesDialog::DBGrid1TitleClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    keepColumnTitlesWholeIn(this);
    reload();
}

void ReorderImagesDialog::showEvent(QShowEvent* e)
{
    // Each showing starts with no pick, so a half-made pair does not carry over when the dialog is
    // closed and shown again.
    FirstPickID = SecondPickID = 0;
    QDialog::showEvent(e);
}

void ReorderImagesDialog::reload()
{
    // The sort text comes only from the fixed field names below.
    const QString order = m_sort.isEmpty() ? QStringLiteral("ID") : m_sort + QStringLiteral(", ID");
    // ID follows the chosen field, so rows with equal values keep a fixed order; with no sort
    // chosen the grid is in plain ID order.
    QSqlQuery q = execSql(m_context.database(),
                          QStringLiteral("SELECT ID, ImageNotes, ImageLocation, PosX, PosY FROM TagImages "
                                         "WHERE PanelID = ? ORDER BY ") + order,
                          {m_context.currentPanel()});
    std::vector<QVariantList> rows;
    m_ids.clear();
    // The grid index of the first pick is looked up after sorting, so the picked row stays red
    // wherever the sort moves it; it stays -1 while nothing is picked.
    int marked = -1;
    while (q.next()) {
        if (q.value(0).toInt() == FirstPickID) marked = int(m_ids.size());
        m_ids.push_back(q.value(0).toInt());
        rows.push_back({q.value(1), q.value(2), q.value(3), q.value(4)});
    }
    fillRowGrid(DBGrid1, rows);
    colourRowGrid(DBGrid1, marked);
}

void ReorderImagesDialog::DBGrid1DblClick(int row)
{
    // A row index outside the grid, such as -1, does nothing.
    if (row < 0 || row >= int(m_ids.size())) return;
    if (FirstPickID == 0) {
        FirstPickID = m_ids[size_t(row)];
        // The rows as they are now: the exchange takes the first row's values
        // from here.
        m_firstPickView.clear();
        m_firstPickNames.clear();
        QSqlQuery q = execSql(m_context.database(),
                              QStringLiteral("SELECT ID, TagName, %1 FROM TagImages WHERE PanelID = ?").arg(Exchanged),
                              {m_context.currentPanel()});
        while (q.next()) {
            QVariantList values;
            // Columns 0 and 1 are ID and TagName; from index 2 on, the values follow Exchanged,
            // which is the order assignments binds them in.
            for (int i = 2; i < q.record().count(); ++i) values << q.value(i);
            m_firstPickView.insert(q.value(0).toInt(), values);
            m_firstPickNames.insert(q.value(0).toInt(), q.value(1).toString());
        }
        // Reloads so the first pick is painted red.
        reload();
        return;
    }
    // The second pick triggers the exchange; afterwards both picks and the snapshot are cleared,
    // so the next double-click starts a new pair.
    SecondPickID = m_ids[size_t(row)];
    exchange();
    FirstPickID = SecondPickID = 0;
    m_firstPickView.clear();
    reload();
}

void ReorderImagesDialog::exchange()
{
    // Both rows must be in the snapshot taken at the first pick; with a row added since then, the
    // exchange writes nothing.
    if (!m_firstPickView.contains(FirstPickID) || !m_firstPickView.contains(SecondPickID)) return;
    const FlagScope suppress(m_context.suppressScrollFlag(), true, false);
    QSqlDatabase db = m_context.database();
    // One transaction: a failure half-way must not leave one picture with
    // the other's attributes and the other with its own.
    inTransaction(db, [&] {
        // 17 placeholders: TagName, the 15 exchanged fields, then the ID.
        const QString update = QStringLiteral("UPDATE TagImages SET TagName = ?, %1 WHERE ID = ?").arg(assignments());
        auto write = [&](int id, const QString& name, const QVariantList& values) {
            QVariantList bound{name};
            bound << values << id;
            execSql(db, update, bound);
        };
        // The second row takes the first row's values and, for the moment, the first row's name
        // with an "x" in front. The first row then takes the second row's values under its own
        // image name. The last statement gives the second row its own image name. So both rows
        // keep their identity, and the two rows never hold the same TagName at any step.
        write(SecondPickID, QStringLiteral("x") + m_firstPickNames.value(FirstPickID), m_firstPickView.value(FirstPickID));
        write(FirstPickID, names::image(FirstPickID), m_firstPickView.value(SecondPickID));
        execSql(db, QStringLiteral("UPDATE TagImages SET TagName = ? WHERE ID = ?"), {names::image(SecondPickID), SecondPickID});
    });
}

void ReorderImagesDialog::DBGrid1TitleClick(int column)
{
    // Only the four sortable grid columns are accepted.
    if (column < 0 || column >= int(std::size(GridFields))) return;
    auto bold = [this](int c, bool on) {
        if (QTableWidgetItem* title = DBGrid1->horizontalHeaderItem(c)) {
            QFont f = title->font();
            f.setBold(on);
            title->setFont(f);
        }
    };
    // Unbolds the title left bold by the previous sort, then bolds the clicked one.
    if (SortedColumnIndex >= 0) bold(SortedColumnIndex, false);
    bold(column, true);
    SortedColumnIndex = column;
    const QString field = QLatin1String(GridFields[column]);
    // Clicking PosX three times gives "PosX ASC", "PosX DESC", then "PosX ASC" again; clicking
    // PosY after "PosX DESC" gives "PosY ASC".
    m_sort = m_sort.startsWith(field) && !m_sort.contains(QLatin1String(" DESC")) ? field + QStringLiteral(" DESC")
                                                                                   : field + QStringLiteral(" ASC");
    reload();
}

void reorderImages(EditorContext& context, const ReorderRun& run)
{
    // The dialog is destroyed at the end of this block, before any picture is rebuilt; result
    // stays Rejected unless the run or exec returns Accepted.
    int result = QDialog::Rejected;
    {
        ReorderImagesDialog d(context, context.window);
        result = run ? run(d) : d.exec();
    }
    // Nothing is rebuilt on cancel or when there is no dashboard with a component list.
    if (result != QDialog::Accepted || !context.dashboard || !context.dashboard->components) return;
    PanelHost& host = *context.dashboard;
    ComponentList& components = *host.components;
    const FlagScope suppress(context.suppressScrollFlag(), true, false);
    struct Row {
        int id = 0;
        QString location, notes;
        int x = 0, y = 0;
        bool visible = true, transparent = false;
    };
    std::vector<Row> rows;
    QSqlQuery q = execSql(context.database(),
                          QStringLiteral("SELECT ID, ImageLocation, Notes, PosX, PosY, Visible, Transparent FROM TagImages "
                                         "WHERE PanelID = ? ORDER BY ID"),
                          {context.currentPanel()});
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                        q.value(4).toInt(), q.value(5).toInt() != 0, q.value(6).toInt() != 0});
    // Every existing picture of these rows is freed first, so the loop below adds all of them back
    // in ID order.
    for (const Row& r : rows)
        if (components.findAs<Picture>(names::image(r.id))) components.freeByName(names::image(r.id));
    const QString folder = context.state ? context.state->ProgramFolder : context.programFolder;
    DragSource& drag = DragSource::of(host);
    for (const Row& r : rows) {
        const QString name = names::image(r.id);
        // A name still in use, by a component that is not a Picture, is left alone and gets no new
        // picture.
        if (components.find(name)) continue;
        auto* p = new Picture(host.surface);
        // The picture is kept hidden while it is set up; the row's Visible value decides at the
        // end.
        p->hide();
        components.add(p, name, r.id);
        // The stored place is a place on the scrolled content, as the build
        // puts it.
        p->move(r.x, r.y);
        p->setTransparent(r.transparent);
        drag.attach(p, DragKind::Picture);
        drag.attachPopupMenu(p);
        const QString path = picturePath(folder, r.location);
        // A missing file leaves the picture without an image.
        if (QFileInfo(path).isFile()) p->load(path);
        p->setVisible(r.visible);
        p->update();
        // Each picture is raised above those made before it, so a lower ID ends lower in the
        // stacking order.
        p->raise();
        if (!r.notes.isEmpty()) p->setCursor(Qt::PointingHandCursor);
    }
}

} // namespace qr
