#pragma once
// The picture pass of a dashboard build (TagImages rows of the panel).
#include <QString>

namespace qr {

class BuildContext;

// The file a picture row names: ImageLocation itself when it is absolute
// (begins with "/", or names a drive with ":"), else below the program folder.
QString picturePath(const QString& programFolder, const QString& imageLocation);

// Places a picture "Image" + ID for every row whose file exists; rows with a
// web address are left to the web-view pass unless the editor is open.
void PicturePass(BuildContext& ctx);

} // namespace qr
