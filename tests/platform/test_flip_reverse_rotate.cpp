// Picture transforms on small pictures whose pixels are told apart by their
// three bytes, so a pixel moved to the wrong place or a byte dropped shows.
#include "platform/FlipReverseRotate.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace qr;

namespace {

using Grid = std::vector<std::vector<int>>; // rows of pixel numbers

// Builds a 24-bit picture in which pixel number n gets the bytes n, n + 100 and n + 200 wrapped at
// 256. For example, 7 gives 7, 107, 207 and 60 gives 60, 160, 4. An empty grid gives a 0 by 0
// picture.
QImage picture(const Grid& rows)
{
    const int h = int(rows.size());
    // The width comes from the first row, so every row of a grid must be as long as the first.
    const int w = h ? int(rows[0].size()) : 0;
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each row is reached through its own scan line rather than a flat offset, because
            // rows are padded. Five pixels fill 15 bytes, and the next row starts at 16.
            uchar* p = image.scanLine(y) + 3 * x;
            const int n = rows[y][x];
            p[0] = uchar(n);
            p[1] = uchar(n + 100);
            p[2] = uchar(n + 200 - 256 * ((n + 200) / 256));
        }
    return image;
}

// Turns a picture back into pixel numbers. The number comes from the first byte, and the other two
// bytes are checked against it, so a transform that shifts or mixes bytes between pixels fails
// here rather than passing unseen.
Grid grid(const QImage& image)
{
    Grid rows(image.height(), std::vector<int>(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = image.constScanLine(y) + 3 * x;
            // Only the first byte gives the number, so pixel numbers must stay below 256; the
            // grids here use 1 to 15.
            const int n = p[0];
            // all three bytes must have travelled together
            EXPECT_EQ(p[1], uchar(n + 100)) << "pixel " << x << "," << y;
            EXPECT_EQ(p[2], uchar(n + 200 - 256 * ((n + 200) / 256))) << "pixel " << x << "," << y;
            rows[y][x] = n;
        }
    return rows;
}

const Grid ThreeByTwo{{1, 2, 3}, {4, 5, 6}};
const Grid FiveByThree{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}; // rows of 15 bytes: padded

// Chooses which of the three transforms a case calls.
enum class Op { ScanLines, CopyRect, Rotate };

// flip and reverse matter only to the two mirror operations, and angle only to the rotation.
struct Case {
    const char* what;
    Op op;
    bool flip, reverse;
    int angle;
    Grid source;
    std::optional<Grid> expected; // none: no picture returned
};

} // namespace

TEST(PictureTransforms, MoveEveryPixelWhereTheTableSays)
{
    // Angles of 0, 360, -45 and -360 give a copy, -90 gives no picture, and 450 gives one turn. A
    // turn of 90 takes the top row to the right column, so 270 turns the other way.
    const std::vector<Case> cases{
        {"scan lines, no flags: equal copy", Op::ScanLines, false, false, 0, ThreeByTwo, ThreeByTwo},
        {"scan lines, both flags: half turn", Op::ScanLines, true, true, 0, ThreeByTwo, Grid{{6, 5, 4}, {3, 2, 1}}},
        {"scan lines, flip", Op::ScanLines, true, false, 0, ThreeByTwo, Grid{{4, 5, 6}, {1, 2, 3}}},
        {"scan lines, reverse odd width", Op::ScanLines, false, true, 0, FiveByThree,
         Grid{{5, 4, 3, 2, 1}, {10, 9, 8, 7, 6}, {15, 14, 13, 12, 11}}},
        {"2 by 1 reversed", Op::ScanLines, false, true, 0, Grid{{1, 2}}, Grid{{2, 1}}},
        {"2 by 1 flipped stays", Op::ScanLines, true, false, 0, Grid{{1, 2}}, Grid{{1, 2}}},
        {"1 pixel, both flags", Op::ScanLines, true, true, 0, Grid{{7}}, Grid{{7}}},
        {"copy rect, both flags", Op::CopyRect, true, true, 0, FiveByThree,
         Grid{{15, 14, 13, 12, 11}, {10, 9, 8, 7, 6}, {5, 4, 3, 2, 1}}},
        {"copy rect, reverse", Op::CopyRect, false, true, 0, Grid{{1, 2}}, Grid{{2, 1}}},
        {"copy rect, flip", Op::CopyRect, true, false, 0, ThreeByTwo, Grid{{4, 5, 6}, {1, 2, 3}}},
        {"copy rect, no flags", Op::CopyRect, false, false, 0, ThreeByTwo, ThreeByTwo},
        {"rotate 90: top row is the right column", Op::Rotate, false, false, 90, ThreeByTwo,
         Grid{{3, 6}, {2, 5}, {1, 4}}},
        {"rotate 270: clockwise", Op::Rotate, false, false, 270, ThreeByTwo, Grid{{4, 1}, {5, 2}, {6, 3}}},
        {"rotate 180", Op::Rotate, false, false, 180, ThreeByTwo, Grid{{6, 5, 4}, {3, 2, 1}}},
        {"rotate 360: copy", Op::Rotate, false, false, 360, ThreeByTwo, ThreeByTwo},
        {"rotate 0: copy", Op::Rotate, false, false, 0, ThreeByTwo, ThreeByTwo},
        {"rotate -45: copy", Op::Rotate, false, false, -45, ThreeByTwo, ThreeByTwo},
        {"rotate -360: copy", Op::Rotate, false, false, -360, ThreeByTwo, ThreeByTwo},
        {"rotate -90: no picture", Op::Rotate, false, false, -90, ThreeByTwo, std::nullopt},
        {"rotate 450: one quarter turn", Op::Rotate, false, false, 450, Grid{{1, 2}}, Grid{{2}, {1}}},
        {"rotate 90 odd width", Op::Rotate, false, false, 90, FiveByThree,
         Grid{{5, 10, 15}, {4, 9, 14}, {3, 8, 13}, {2, 7, 12}, {1, 6, 11}}},
        {"rotate 1 pixel", Op::Rotate, false, false, 90, Grid{{9}}, Grid{{9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage source = picture(c.source);
        // A deep copy, so any write into the source's pixels shows up as a difference.
        const QImage before = source.copy();
        QImage result;
        switch (c.op) {
        case Op::ScanLines: result = MirrorByScanLines(c.flip, c.reverse, source); break;
        case Op::CopyRect: result = MirrorByCopyRect(c.flip, c.reverse, source); break;
        case Op::Rotate: result = RotateQuarterTurns(c.angle, source); break;
        }
        EXPECT_EQ(source, before) << "the source was written";
        if (!c.expected) {
            EXPECT_TRUE(result.isNull());
            continue;
        }
        // If a result is null, this assertion leaves the whole test, and the cases after it are
        // not run.
        ASSERT_FALSE(result.isNull());
        // Every transform must return its result as a 24-bit picture again.
        EXPECT_EQ(result.format(), QImage::Format_RGB888);
        EXPECT_EQ(grid(result), *c.expected);
    }
}

// Four turns of 90 or four of 270 restore every grid. The 1 by 1 and 7 by 1 pictures swap width
// and height on each turn.
TEST(PictureTransforms, FourQuarterTurnsGiveTheOriginal)
{
    for (const Grid& g : {ThreeByTwo, FiveByThree, Grid{{1}}, Grid{{1, 2, 3, 4, 5, 6, 7}}}) {
        QImage image = picture(g);
        for (int i = 0; i < 4; ++i) image = RotateQuarterTurns(90, image);
        EXPECT_EQ(grid(image), g);
        QImage clockwise = picture(g);
        for (int i = 0; i < 4; ++i) clockwise = RotateQuarterTurns(270, clockwise);
        EXPECT_EQ(grid(clockwise), g);
    }
}

// The two functions that work byte by byte refuse other formats with an EBitmapError. The
// copy-rectangle mirror works on any format.
TEST(PictureTransforms, OnlyCopyRectTakesPicturesThatAreNot24Bit)
{
    QImage indexed(3, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    for (int x = 0; x < 3; ++x) indexed.setPixel(x, 0, uint(x));

    // Returns the message of the EBitmapError a call throws. It returns an empty string when
    // nothing is thrown, so a missing throw fails the comparison that follows.
    auto messageOf = [](auto&& call) -> QString {
        try {
            call();
        } catch (const EBitmapError& e) {
            EXPECT_EQ(e.className(), QStringLiteral("EBitmapError"));
            return e.message();
        }
        return {};
    };
    EXPECT_EQ(messageOf([&] { MirrorByScanLines(true, false, indexed); }),
              QStringLiteral("Can Flip/Reverse only 24-bit bitmap"));
    EXPECT_EQ(messageOf([&] { RotateQuarterTurns(90, indexed); }), QStringLiteral("Can Rotate90 only 24-bit bitmap"));
    // The picture here is 24-bit, so it is the angle of 45 that raises the error.
    EXPECT_EQ(messageOf([&] { RotateQuarterTurns(45, picture(ThreeByTwo)); }),
              QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees"));
    // A 32-bit picture is not 24-bit either.
    EXPECT_EQ(messageOf([&] { RotateQuarterTurns(90, QImage(2, 2, QImage::Format_RGB32)); }),
              QStringLiteral("Can Rotate90 only 24-bit bitmap"));

    // Reversing a 3-pixel indexed row swaps colour indices 0 and 2 and keeps the colour table as
    // it was.
    const QImage mirrored = MirrorByCopyRect(false, true, indexed);
    EXPECT_EQ(mirrored.format(), QImage::Format_Indexed8);
    EXPECT_EQ(mirrored.pixelIndex(0, 0), 2);
    EXPECT_EQ(mirrored.pixelIndex(2, 0), 0);
    EXPECT_EQ(mirrored.colorTable(), indexed.colorTable());
}
