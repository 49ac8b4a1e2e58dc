#pragma once
// The picture pass of a dashboard build (TagImages rows of the panel), and
// the per-row settings that the pass and the editor's picture page share.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qr {

class BuildContext;
class PanelHost;
class Picture;

// The columns of a TagImages row that make its widget.
struct PictureRow {
    int ID = 0;
    QString ImageNotes, ImageLocation, Notes;
    int PosX = 0, PosY = 0;
    bool Transparent = false, Visible = true;
};

// The TagImages row with that ID, if there is one.
std::optional<PictureRow> readPictureRow(const QSqlDatabase& db, int id);

// The file a picture row names: ImageLocation itself when it is absolute
// (begins with "/", or names a drive with ":"), else below the program folder.
QString picturePath(const QString& programFolder, const QString& imageLocation);

// Gives a loaded picture the settings of its row: transparency, drag source,
// context menu and link cursor. Where it lives, where it stands and whether
// it shows are the caller's.
void stylePicture(PanelHost& host, Picture* picture, const PictureRow& row);

// Places a picture "Image" + ID for every row whose file exists; rows with a
// web address are left to the web-view pass unless the editor is open.
void PicturePass(BuildContext& ctx);

} // namespace qr
