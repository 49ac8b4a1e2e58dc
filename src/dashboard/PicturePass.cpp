// Every TagImages row of the panel becomes a picture "Image" + ID loaded from
// its file; a row whose ImageNotes holds a web address becomes a web view at
// run time instead (in the editor it stays a picture, so it can be moved).
// Pictures marked "BACKGROUND" go behind everything, the later ones further back.
#include "dashboard/PicturePass.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/DragSource.h"
#include "dashboard/RuntimeNames.h"
#include "platform/FileLog.h"
#include "widgets/Picture.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qr {

namespace {


constexpr char PictureColumns[] = "SELECT ID, ImageNotes, ImageLocation, Notes, PosX, PosY, Transparent, Visible FROM TagImages ";

PictureRow pictureRowOf(const QSqlQuery& q)
{
    PictureRow r;
    r.ID = q.value(0).toInt();
    r.ImageNotes = q.value(1).toString();
    r.ImageLocation = q.value(2).toString();
    r.Notes = q.value(3).toString();
    r.PosX = q.value(4).toInt();
    r.PosY = q.value(5).toInt();
    r.Transparent = q.value(6).toInt() != 0;
    r.Visible = q.value(7).toInt() != 0;
    return r;
}

std::vector<PictureRow> readPictureRows(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(PictureColumns) + QStringLiteral("WHERE PanelID = :p ORDER BY ID"));
    q.bindValue(QStringLiteral(":p"), panelId);
    if (!q.exec()) throw databaseError(q.lastError().text());
    std::vector<PictureRow> rows;
    while (q.next()) rows.push_back(pictureRowOf(q));
    return rows;
}

} // namespace

std::optional<PictureRow> readPictureRow(const QSqlDatabase& db, int id)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(PictureColumns) + QStringLiteral("WHERE ID = :id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) throw databaseError(q.lastError().text());
    if (!q.next()) return std::nullopt;
    return pictureRowOf(q);
}

void stylePicture(PanelHost& host, Picture* p, const PictureRow& row)
{
    // sized by its picture, centred, not stretched (an event may have stretched it)
    p->setStretched(false);
    p->setTransparent(row.Transparent);
    DragSource& drag = DragSource::of(host);
    drag.attach(p, DragKind::Picture);
    drag.attachPopupMenu(p);
    if (!row.Notes.isEmpty()) p->setCursor(Qt::PointingHandCursor);
    else p->unsetCursor();
}

QString picturePath(const QString& programFolder, const QString& imageLocation)
{
    if (imageLocation.startsWith(QLatin1Char('/')) || imageLocation.contains(QLatin1Char(':'))) return imageLocation;
    return programFolder + imageLocation;
}

void PicturePass(BuildContext& ctx)
{
    const std::vector<PictureRow> rows = readPictureRows(ctx.db, ctx.panelId);
    ctx.host.PanelImageCount = int(rows.size());
    // A pop-up window always leaves web pictures to its web views.
    const bool designMode = !ctx.host.isPopUp() && ctx.host.state && ctx.host.state->DesignMode;
    const QString programFolder = ctx.host.state ? ctx.host.state->ProgramFolder : QString();
    for (const PictureRow& row : rows) {
        if (!designMode && row.ImageNotes.contains(QLatin1String("://"))) continue;
        const QString path = picturePath(programFolder, row.ImageLocation);
        if (!QFileInfo(path).isFile()) {
            // No widget; one line so a moved or mistyped file can be found.
            FileLog::write(QStringLiteral("Picture %1: file \"%2\" not found").arg(row.ID).arg(FileLog::name(path)));
            continue;
        }
        auto* p = ctx.reuseOrCreate<Picture>(names::image(row.ID), row.ID);
        if (!p->load(path))
            FileLog::write(QStringLiteral("Picture %1: file \"%2\" is no picture").arg(row.ID).arg(FileLog::name(path)));
        p->move(row.PosX, row.PosY);
        stylePicture(ctx.host, p, row);
        p->setVisible(row.Visible);
        p->update();
        if (row.ImageNotes.toUpper() == QLatin1String("BACKGROUND")) p->lower();
    }
}

} // namespace qr
