// Picture actions on the dashboard's own picture control: the quarter turn
// and the mirrors, and what the release of a once-per-activation event
// makes of them.
#include "ActionFixture.h"
#include "widgets/Picture.h"

namespace qr::actions {
namespace {

using ActionPicturesTest = ActionFixture;

// a b c
// d e f
QImage letters(QImage::Format format)
{
    QImage image(3, 2, format);
    for (int i = 0; i < 6; ++i) image.setPixelColor(i % 3, i / 3, QColor(10 + i * 40, 200 - i * 30, 5 * i));
    return image;
}

// The picture's pixels as the letters of letters(), rows split by "/".
QString lettersOf(const QImage& image)
{
    const QImage reference = letters(QImage::Format_RGB888);
    QString out;
    for (int y = 0; y < image.height(); ++y) {
        if (y) out += QLatin1Char('/');
        for (int x = 0; x < image.width(); ++x) {
            QChar c = QLatin1Char('?');
            for (int i = 0; i < 6; ++i)
                if (reference.pixelColor(i % 3, i / 3).rgb() == image.pixelColor(x, y).rgb()) c = QLatin1Char('a' + i);
            out += c;
        }
    }
    return out;
}

TEST_F(ActionPicturesTest, TurnsAndMirrorsAreUndoneOrCarriedOnByTheRelease)
{
    struct Case {
        bool rotate, flip, reverse;
        QImage::Format format;
        const char* fired;    // the picture while the event holds
        const char* released; // and after its release
    } cases[] = {
        {true, false, false, QImage::Format_RGB888, "cf/be/ad", "fed/cba"}, // a quarter turn each time
        {false, true, false, QImage::Format_RGB888, "def/abc", "abc/def"},  // upside down
        {false, false, true, QImage::Format_RGB888, "cba/fed", "abc/def"},  // left to right
        {false, true, true, QImage::Format_RGB888, "fed/cba", "abc/def"},
        {true, true, false, QImage::Format_RGB888, "ad/be/cf", "abc/def"},  // turned, then mirrored
        {true, false, true, QImage::Format_RGB888, "fc/eb/da", "abc/def"},
        {true, true, false, QImage::Format_ARGB32, "def/abc", "abc/def"},   // not 24-bit: no turn, mirrored all the same
    };
    auto* picture = new Picture(dashboard.widget());
    picture->move(300, 300);
    const int node = components.add(picture, "Image2");
    const int e = addEvent("turn", true);
    for (const Case& c : cases) {
        picture->setPicture(letters(c.format));
        sql("DELETE FROM TagActionImages");
        sql("INSERT INTO TagActionImages (EventID, ID, Visible, PosX, PosY, Width, Height, NewVisible, NewPosX, NewPosY, "
            "NewSize, NodeID, OldColor, NewColor, Flip, Reverse, Rotate) "
            "VALUES (?, 2, 1, 300, 300, 3, 2, 1, '300', '300', '', ?, 0, 0, ?, ?, ?)",
            {e, node, c.flip, c.reverse, c.rotate});
        engine.reset();
        stage.reset();
        start();
        pass("1");
        const std::string what = std::to_string(c.rotate) + std::to_string(c.flip) + std::to_string(c.reverse) + " format " +
                                 std::to_string(int(c.format));
        EXPECT_EQ(lettersOf(picture->picture()), c.fired) << what;
        EXPECT_EQ(picture->size(), picture->picture().size()) << what << ": the control follows a turned picture";
        EXPECT_FALSE(picture->isHidden()) << what;
        pass("0");
        EXPECT_EQ(lettersOf(picture->picture()), c.released) << what;
        EXPECT_FALSE(picture->isHidden()) << what;
        pass("0"); // nothing more once released
        EXPECT_EQ(lettersOf(picture->picture()), c.released) << what;
    }
}

TEST_F(ActionPicturesTest, ColourSwapAndSizeWorkOnThePictureControl)
{
    auto* picture = new Picture(dashboard.widget());
    QImage red(20, 10, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    picture->setPicture(red);
    const int node = components.add(picture, "Image2");
    const int e = addEvent("grow", true);
    sql("INSERT INTO TagActionImages (EventID, ID, Visible, PosX, PosY, Width, Height, NewVisible, NewPosX, NewPosY, "
        "NewSize, NodeID, OldColor, NewColor) VALUES (?, 2, 1, 0, 0, 20, 10, 1, '0', '0', '50', ?, 255, 16711680)",
        {e, node});
    start();
    pass("1");
    EXPECT_EQ(picture->size(), QSize(30, 15)) << "the swap keeps the size the action gave";
    EXPECT_EQ(picture->picture().pixelColor(5, 5), QColor(0, 0, 255));
    // the image is stretched over the new size, corners included
    const QImage shown = picture->grab().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(29, 14), QPoint(15, 7)})
        EXPECT_EQ(shown.pixelColor(at), QColor(0, 0, 255)) << at.x() << "," << at.y();
    pass("0");
    EXPECT_EQ(picture->size(), QSize(20, 10));
    EXPECT_EQ(picture->picture().pixelColor(5, 5), QColor(255, 0, 0));
}

} // namespace
} // namespace qr::actions
