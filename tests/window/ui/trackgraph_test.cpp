/*
 * Drives a TrackGraph through real Qt controls and checks the summed position, the pixels of its
 * canvas in memory and the picture the box shows. Motion bytes go in through AddMotion, which
 * moves the sums; PlotTrack then scales them by the divisor, marks a pixel if it lies on the
 * canvas and updates the caption. Reset reads the divisor from the scale box and clears the canvas
 * but keeps the position. Marks stay until the canvas is cleared, so tests that expect a single
 * mark begin with a fresh fixture or a reset.
 */
#include "core/trackgraph.h"
#include "imaging/canvasimage.h"
#include "tests/window/widgets/drawable.h"
#include "ui/views.h"
#include "widgets/keypressfilter.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace veltrane {
namespace {

using test::drawableOf;
using test::plainImage;
using test::samePicture;

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// The graph's controls as the window lays them out: the label inside the
// box's drawable area at 8,256, the scale box outside.
struct TrackFixture {
    // The order of the members matters. They are destroyed from last to first, so the child
    // widgets go before their parents; a parent destroyed first would try to delete children that
    // are members here. The views likewise need their controls, and the graph its views, to exist
    // first.
    QWidget window;
    PictureBox PictureBoard{QSize(365, 271), &window};
    QLabel LabelXY{QStringLiteral("X = 000000   Y = 000000"), &PictureBoard};
    QLineEdit TextScaleImmage{QStringLiteral("100"), &window};
    PictureBoxView boardView{PictureBoard};
    LabelText labelView{LabelXY};
    BoxText scaleView{TextScaleImmage};
    TrackGraph graph{boardView, labelView, scaleView};
    // The window gives every key typed into the scale box to the graph first.
    KeyPressFilter keys{[this](char16_t& code) { graph.TextScaleImmageKeyPress(code); }};

    TrackFixture() {
        TextScaleImmage.installEventFilter(&keys);
        // Qt places a child from its parent's outer corner, frame included, so the corner of the
        // drawable area is added to 8,256.
        LabelXY.setGeometry(
            QRect(PictureBoard.contentsRect().topLeft() + QPoint(8, 256), QSize(201, 13)));
        PictureBoard.hide();
    }

    // Moves the position to (x, y) in motion bytes of at most 127, as scans would.
    void moveTo(std::int32_t x, std::int32_t y) {
        // Both axes move in the same call, and one that has already arrived adds 0. Nothing is
        // plotted on the way; the caller does that.
        while (graph.PosX() != x || graph.PosY() != y) {
            // The difference is taken in 64 bits, as two 32-bit positions can lie further apart
            // than 32 bits can hold. Going from 0 to 300 takes steps of 127, 127 and 46; going to
            // -300 takes -128, -128 and -44.
            const auto step = [](std::int32_t from, std::int32_t to) {
                return static_cast<std::uint8_t>(static_cast<std::int8_t>(
                    std::clamp<std::int64_t>(std::int64_t{to} - from, -128, 127)));
            };
            graph.AddMotion(step(graph.PosX(), x), step(graph.PosY(), y));
        }
    }

    // The black pixels of the canvas, (column, row from the bottom).
    std::vector<BoardPixel> marks() const {
        // The pixels are listed row by row from the bottom and from left to right within a row, an
        // order that comparisons with a list of several marks would depend on. The fourth byte of
        // a pixel plays no part.
        std::vector<BoardPixel> found;
        const Canvas& bits = graph.BoardBits();
        for (int row = 0; row < bits.height(); ++row)
            for (int column = 0; column < bits.width(); ++column)
                if (bits.at(Canvas::kBlue, column, row) == 0 &&
                    bits.at(Canvas::kGreen, column, row) == 0 &&
                    bits.at(Canvas::kRed, column, row) == 0)
                    found.push_back({column, row});
        return found;
    }

    void reset(const QString& text) {
        // Setting the text sends no key events, so it goes past the key filter; this is how texts
        // that could not be typed reach the graph.
        TextScaleImmage.setText(text);
        graph.CommandResetBoardClick();
    }
};

QColor backgroundOf(const QWidget& widget) {
    return widget.palette().color(QPalette::Window);
}

// The screen pixel of a canvas pixel: row 0 is the bottom row.
QRgb shownAt(const QImage& shown, BoardPixel pixel) {
    // In a picture 271 high, row 0 is at y = 270, row 270 at y = 0 and the middle row 135 at y =
    // 135.
    return shown.pixel(pixel.column, shown.height() - 1 - pixel.row);
}

TEST(TrackGraph, StartsAtTheOriginWithDivisor100AndAWhiteCanvasYetDrawsNothing) {
    TrackFixture f;
    EXPECT_EQ(f.graph.PosX(), 0);
    EXPECT_EQ(f.graph.PosY(), 0);
    EXPECT_EQ(f.graph.ScaleDiv(), 100);
    const Canvas& bits = f.graph.BoardBits();
    ASSERT_EQ(bits.width(), 365);
    ASSERT_EQ(bits.height(), 271);
    // A pixel takes four bytes: the three colour bytes start at 0xFF and the fourth, at every
    // index with remainder 3, at 0.
    for (std::size_t i = 0; i < bits.sizeInBytes(); ++i)
        ASSERT_EQ(bits.data()[i], (i % 4 == 3) ? 0x00 : 0xFF) << i;

    // Ticking "Graph Track" right away shows the box's plain background.
    f.graph.CheckTrackClick(true);
    EXPECT_TRUE(samePicture(drawableOf(f.PictureBoard).copy(0, 0, 365, 250),
                            plainImage({365, 250}, backgroundOf(f.PictureBoard))));
}

TEST(TrackGraph, MotionBytesAddAsSignedCountsToEachAxis) {
    const std::pair<std::uint8_t, std::int32_t> cases[] = {
        {0x00, 0}, {0x01, 1}, {0x7F, 127}, {0x80, -128}, {0xFF, -1}};
    for (const auto& [byte, count] : cases) {
        TrackFixture f;
        f.graph.AddMotion(byte, 0x00);
        // The second call gives X one more count than Y, so swapped axes would show. For 0x80 the
        // sums are X = -128 + 1 = -127 and Y = 0 - 128 = -128.
        f.graph.AddMotion(0x01, byte);
        EXPECT_EQ(f.graph.PosX(), count + 1) << int(byte);
        EXPECT_EQ(f.graph.PosY(), count) << int(byte);
    }
}

TEST(TrackGraph, PositionsWithinOneDivisorOfTheOriginAllMarkTheCentre) {
    TrackFixture f;
    // Division drops the fraction towards zero, so -99 / 100 and 99 / 100 both give 0 and all 199
    // positions fall on (182, 135). Rounding down instead would put the negative ones in column
    // 181.
    f.moveTo(-99, 0);
    for (int x = -99; x <= 99; ++x) {
        f.moveTo(x, 0);
        f.graph.PlotTrack();
    }
    EXPECT_EQ(f.marks(), (std::vector<BoardPixel>{{182, 135}}));
}

TEST(TrackGraph, MarksTheScaledPositionAndShowsIt) {
    struct Case {
        std::int32_t posX, posY;
        BoardPixel mark;
    };
    // The mark is at column 182 + x / 100 and row 135 + y / 100, with fractions dropped. So -150
    // gives 182 - 1 = 181, 18299 gives 182 + 182 = 364, the last column, and 13599 gives 135 + 135
    // = 270, the top row.
    const Case cases[] = {
        {-150, 0, {181, 135}},      {150, 0, {183, 135}},   {18299, 0, {364, 135}},
        {-18299, 0, {0, 135}},      {0, 13599, {182, 270}}, {0, -13599, {182, 0}},
        {18299, 13599, {364, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.posX << "," << c.posY);
        TrackFixture f;
        f.moveTo(c.posX, c.posY);
        f.graph.PlotTrack();
        EXPECT_EQ(f.marks(), std::vector<BoardPixel>{c.mark});
        const QImage shown = drawableOf(f.PictureBoard);
        EXPECT_EQ(shownAt(shown, c.mark), kBlack);
        // Probes a pixel that is not the mark: the centre, or the one above it when the mark lies
        // in row 135.
        EXPECT_EQ(shownAt(shown, {182, 135 + (c.mark.row == 135 ? 1 : 0)}), kWhite)
            << "the rest of the canvas is drawn white";
        for (std::size_t i = Canvas::kFourth; i < f.graph.BoardBits().sizeInBytes(); i += 4)
            ASSERT_EQ(f.graph.BoardBits().data()[i], 0) << "a mark leaves the fourth byte";
    }
}

// The picture the box holds, beside the canvas: equal everywhere but under
// the caption, which stands over it.
testing::AssertionResult showsTheCanvas(TrackFixture& f) {
    QImage expected(365, 271, QImage::Format_RGB32);
    blitCanvas(f.graph.BoardBits(), expected);
    QImage shown = drawableOf(f.PictureBoard);
    const QRect caption(8, 256, 201, 13);
    // The caption's rectangle is blacked out in both pictures, so its text cannot make them
    // differ.
    for (QImage* image : {&expected, &shown})
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                image->setPixel(x, y, 0);
    return samePicture(shown, expected);
}

// From the first mark on, each record's mark goes into the picture by
// itself; the picture must still be the whole canvas at every step.
TEST(TrackGraph, ThePictureIsTheCanvasAfterEveryMark) {
    struct Step {
        const char* what;
        std::int32_t x, y; // the position to plot, or Reset when x is kReset
    };
    // No step plots at this value, so it can stand for a reset; the y beside it is ignored.
    constexpr std::int32_t kReset = INT32_MIN;
    // The steps run in this order on one fixture and build on each other. With divisor 100,
    // (-9000, 7000) and (-9050, 7020) both come to pixel (92, 205), while x = 50000 comes to
    // column 682, far outside the 365.
    const Step steps[] = {
        {"the first mark after start-up: the whole white canvas with it", 0, 0},
        {"a second mark", 100, 0},
        {"a third, far from the others", -9000, 7000},
        {"the same pixel again", -9050, 7020},
        {"off the canvas: nothing changes", 50000, 0},
        {"Reset: white again", kReset, 0},
        {"the first mark after Reset", 300, -300},
        {"and the next", 400, -300},
    };
    TrackFixture f;
    f.PictureBoard.show();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.x == kReset) {
            f.reset(QStringLiteral("100"));
        } else {
            f.moveTo(s.x, s.y);
            f.graph.PlotTrack();
        }
        EXPECT_TRUE(showsTheCanvas(f));
    }
}

TEST(TrackGraph, APositionOffTheCanvasOnlyChangesTheCaption) {
    // Each is one count past the last position that still marks: 18300 / 100 = 183 gives column
    // 365, and -18300 gives -1; 13600 gives row 271, and -13600 gives -1.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {18300, 0}, {-18300, 0}, {0, 13600}, {0, -13600}};
    for (const auto& [x, y] : cases) {
        TrackFixture f;
        f.moveTo(x, y);
        f.graph.PlotTrack();
        EXPECT_TRUE(f.marks().empty()) << x << "," << y;
        EXPECT_EQ(f.LabelXY.text(), trackCaption(x, y));
        EXPECT_TRUE(samePicture(drawableOf(f.PictureBoard).copy(0, 0, 365, 250),
                                plainImage({365, 250}, backgroundOf(f.PictureBoard))))
            << "nothing is drawn";
    }
}

TEST(TrackGraph, CaptionShowsTheUnscaledSums) {
    TrackFixture f;
    f.moveTo(1234, -56);
    f.graph.PlotTrack();
    EXPECT_EQ(f.LabelXY.text(), QStringLiteral("X = 001234   Y = -000056"));
    // Six digits are the least, not the most: a seventh widens the caption, and a minus sign
    // stands in front of the six.
    f.moveTo(1234567, -56);
    f.graph.PlotTrack();
    EXPECT_EQ(f.LabelXY.text(), QStringLiteral("X = 1234567   Y = -000056"));
}

TEST(TrackGraph, ResetRefusesAnythingButAWholeNumberFrom1To100000) {
    // 4294967297 is 2 to the power 32 plus 1 and would pass as 1 if cut to 32 bits; the twenty
    // nines do not fit in 64 bits either.
    const QString refused[] = {
        "0",
        "-5",
        "",
        "-",
        "1-2",
        "abc",
        "12a",
        "100001",
        "4294967297",
        "99999999999999999999",
        QString(5000, u'7') + "x",
    };
    // The second divisor shows that a refused text gives way to the divisor in force, not to the
    // 100 of start-up.
    for (const QString& current : {QStringLiteral("100"), QStringLiteral("250")}) {
        for (const QString& text : refused) {
            SCOPED_TRACE(text.left(30).toStdString() + " with divisor " + current.toStdString());
            TrackFixture f;
            f.reset(current);
            f.graph.PlotTrack(); // a mark at the centre, to be cleared
            ASSERT_FALSE(f.marks().empty());

            // A refused text does not stop the reset: the box gets the current divisor back, and
            // the canvas is still cleared and shown.
            f.reset(text);

            EXPECT_EQ(f.TextScaleImmage.text(), current);
            EXPECT_EQ(f.graph.ScaleDiv(), current.toInt());
            EXPECT_TRUE(f.marks().empty());
            EXPECT_TRUE(samePicture(drawableOf(f.PictureBoard).copy(0, 0, 365, 250),
                                    plainImage({365, 250}, Qt::white)))
                << "the white canvas is shown";
        }
    }
}

TEST(TrackGraph, ResetTakesANewDivisorForTheNextMarkAndKeepsThePosition) {
    TrackFixture f;
    f.moveTo(500, 0);
    f.graph.PlotTrack();
    EXPECT_EQ(f.marks(), (std::vector<BoardPixel>{{187, 135}}));
    const QString caption = f.LabelXY.text();

    f.reset(QStringLiteral("250"));

    EXPECT_EQ(f.graph.ScaleDiv(), 250);
    EXPECT_EQ(f.TextScaleImmage.text(), QStringLiteral("250"));
    EXPECT_EQ(f.graph.PosX(), 500);
    EXPECT_EQ(f.LabelXY.text(), caption);
    EXPECT_TRUE(f.marks().empty());

    // The unchanged position 500 now gives 500 / 250 = 2 and column 184, where divisor 100 gave 5
    // and column 187.
    f.graph.PlotTrack();
    EXPECT_EQ(f.marks(), (std::vector<BoardPixel>{{184, 135}}));
}

TEST(TrackGraph, ResetKeepsTheDivisorTextAsTyped) {
    TrackFixture f;
    f.reset(QStringLiteral("007"));
    EXPECT_EQ(f.graph.ScaleDiv(), 7);
    EXPECT_EQ(f.TextScaleImmage.text(), QStringLiteral("007"));
}

TEST(TrackGraph, TheScaleBoxTakesOnlyDigitsMinusAndBackspace) {
    TrackFixture f;
    f.TextScaleImmage.clear();
    // The letter, the space, the plus and the point are dropped. The minus is let through even at
    // the end, because keys are filtered one by one; whether the text is a number is judged only
    // on a reset.
    QTest::keyClicks(&f.TextScaleImmage, QStringLiteral("2a5 +.0-"));
    EXPECT_EQ(f.TextScaleImmage.text(), QStringLiteral("250-"));
    QTest::keyClick(&f.TextScaleImmage, Qt::Key_Backspace);
    EXPECT_EQ(f.TextScaleImmage.text(), QStringLiteral("250"));
    EXPECT_EQ(f.graph.ScaleDiv(), 100) << "typing alone changes nothing";
}

TEST(TrackGraph, EnterInTheScaleBoxRunsResetAndReachesTheBox) {
    TrackFixture f;
    f.graph.PlotTrack();
    f.TextScaleImmage.setText(QStringLiteral("250"));
    QSignalSpy returnPressed(&f.TextScaleImmage, &QLineEdit::returnPressed);

    // The reset must not swallow the key: the box still sends its own returnPressed, once.
    QTest::keyClick(&f.TextScaleImmage, Qt::Key_Return);

    EXPECT_EQ(f.graph.ScaleDiv(), 250);
    EXPECT_TRUE(f.marks().empty());
    EXPECT_EQ(returnPressed.count(), 1);

    f.TextScaleImmage.setText(QStringLiteral("0"));
    // The keypad's Enter is a different key code and has to work as well. The refused 0 gives way
    // to the 250 accepted just before.
    QTest::keyClick(&f.TextScaleImmage, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.TextScaleImmage.text(), QStringLiteral("250"));
}

TEST(TrackGraph, CheckTrackShowsAndHidesTheBoardWithoutRedrawing) {
    TrackFixture f;
    f.graph.CheckTrackClick(true);
    ASSERT_TRUE(f.graph.boardVisible());
    f.moveTo(300, 0);
    f.graph.PlotTrack();
    const QImage before = drawableOf(f.PictureBoard);
    const QString caption = f.LabelXY.text();

    f.graph.CheckTrackClick(false);
    EXPECT_FALSE(f.graph.boardVisible());
    EXPECT_TRUE(f.PictureBoard.isHidden());
    // Scans while hidden move the sums but mark nothing.
    for (int i = 0; i < 10; ++i) {
        f.graph.AddMotion(0x7F, 0x7F);
        // PlotTrack marks even while the box is hidden, as other tests here show, so the caller
        // has to ask first.
        if (f.graph.boardVisible())
            f.graph.PlotTrack();
    }

    // The canvas is cleared in memory only; a redraw on ticking would show it.
    f.graph.InitBoard();

    f.graph.CheckTrackClick(true);
    EXPECT_TRUE(samePicture(drawableOf(f.PictureBoard), before)) << "the old track, as last drawn";
    EXPECT_EQ(f.LabelXY.text(), caption);
    // The position of 300 plus ten hidden moves of 127 each.
    EXPECT_EQ(f.graph.PosX(), 1570);
}

} // namespace
} // namespace veltrane
