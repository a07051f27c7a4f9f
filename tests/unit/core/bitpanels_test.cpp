/*
 * Checks the two bit panels against fake labels and frames, with no window. The fixture cuts one
 * array of 32 labels into four runs of eight, fills them before each test, and the tests then call
 * ShowBits, toggleControlBit or showBitPanels and read the captions back. Between calls the
 * register values live only in those captions: ShowBits writes them from two bytes, and
 * toggleControlBit is given no byte, just the labels and an index. Caption strings run from bit 0
 * on the left, the reverse of how a binary number is written.
 */
#include "core/bitpanels.h"
#include "tests/support/fakeviews.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// Records the order in which the panels are shown and hidden.
struct LoggedPane : test::FakePane {
    QString name;
    QStringList* log;
    // The log is borrowed, so the list must outlive the pane.
    LoggedPane(QString n, QStringList* l) : FakePane(false), name(std::move(n)), log(l) {}
    void setVisible(bool v) override {
        // The base call keeps `visible` current, which the tests read beside the log.
        FakePane::setVisible(v);
        *log << (v ? QStringLiteral("show ") : QStringLiteral("hide ")) + name;
    }
};

// The two panels as the window holds them: hidden frames of value and
// meaning labels.
class BitPanels : public ::testing::Test {
protected:
    void SetUp() override {
        fillBitPanel(LabelBitMotion, LabelMotion, kMotionBits);
        fillBitPanel(LabelBitControl, LabelControl, kConfigurationBits);
    }

    // The eight captions of a panel's value labels, bit 0 first.
    static QString captions(const BitViews& labels) {
        // Bit 0 lands leftmost, so 0x10 reads "00001000" and 0x24 reads "00100100".
        QString row;
        for (TextView* label : labels)
            row += label->text();
        return row;
    }

    // Must stay above the four views: their initializers take addresses of these elements, and
    // members are initialized in order of declaration.
    std::array<test::FakeText, 32> labels_;
    // Points at labels first to first + 7 without owning them; 24 is the highest start that fits
    // in the 32.
    BitViews slice(int first) {
        BitViews v{};
        for (int i = 0; i < kBitCount; ++i)
            v[size_t(i)] = &labels_[size_t(first + i)];
        return v;
    }
    BitViews LabelBitMotion = slice(0);
    BitViews LabelMotion = slice(8);
    BitViews LabelBitControl = slice(16);
    BitViews LabelControl = slice(24);
    // Declared ahead of the two panes that keep a pointer to it, so it is also destroyed after
    // them.
    QStringList log;
    LoggedPane FrameMotion{QStringLiteral("FrameMotion"), &log};
    LoggedPane FrameControl{QStringLiteral("FrameControl"), &log};
};

TEST_F(BitPanels, StartWithTheBitMeaningsAndAllZero) {
    const char* motion[] = {
        "Bit0 - Resolution (0=400, 1=800)",
        "Bit1 - Reserved",
        "Bit2 - Reserved",
        "Bit3 - X Overflow",
        "Bit4 - Y Overflow",
        "Bit5 - LED Fault",
        "Bit6 - Reserved",
        "Bit7 - Motion",
    };
    const char* control[] = {
        "Bit0 - SleepMode",  "Bit1 - Reserved", "Bit2 - Reserved", "Bit3 - Pixel Dump",
        "Bit4 - Resolution", "Bit5 - Test",     "Bit6 - Led Mode", "Bit7 - Reset",
    };
    for (int i = 0; i < kBitCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LabelMotion[i]->text(), QString::fromLatin1(motion[i]));
        EXPECT_EQ(LabelControl[i]->text(), QString::fromLatin1(control[i]));
    }
    EXPECT_EQ(captions(LabelBitMotion), QStringLiteral("00000000"));
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00000000"));
}

TEST_F(BitPanels, ShowBitsLightsTheSetBitsOfBothRegisters) {
    // All rows run on the same labels, so a later row also has to clear what an earlier one lit.
    // Unequal pairs such as 0x00 and 0xFF would expose swapped registers. 0x55 has bits 0, 2, 4
    // and 6 set, hence "10101010".
    const struct {
        std::uint8_t motion;
        std::uint8_t configuration;
        const char* motionBits; // bit 0 first
        const char* controlBits;
    } cases[] = {
        {0x81, 0x10, "10000001", "00001000"}, {0x00, 0xFF, "00000000", "11111111"},
        {0xFF, 0x00, "11111111", "00000000"}, {0x55, 0xAA, "10101010", "01010101"},
        {0x00, 0x00, "00000000", "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.motion) << ", " << int(c.configuration));
        ShowBits(LabelBitMotion, LabelBitControl, c.motion, c.configuration);
        EXPECT_EQ(captions(LabelBitMotion), QString::fromLatin1(c.motionBits));
        EXPECT_EQ(captions(LabelBitControl), QString::fromLatin1(c.controlBits));
    }
}

TEST_F(BitPanels, ToggleFlipsOneBitAndReturnsTheByteShown) {
    EXPECT_EQ(toggleControlBit(LabelBitControl, 4), 16);
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00001000"));
    EXPECT_EQ(toggleControlBit(LabelBitControl, 4), 0);
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00000000"));

    // The other bits come from the panel as the last scan left it.
    ShowBits(LabelBitMotion, LabelBitControl, 0x00, 0x81);
    // Each result builds on the one before: 0x81 with bit 4 flipped is 0x91, without bit 0 it is
    // 0x90, and without bit 7 it is 0x10.
    EXPECT_EQ(toggleControlBit(LabelBitControl, 4), 0x91);
    EXPECT_EQ(toggleControlBit(LabelBitControl, 0), 0x90);
    EXPECT_EQ(toggleControlBit(LabelBitControl, 7), 0x10);
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00001000"));
    EXPECT_EQ(captions(LabelBitMotion), QStringLiteral("00000000"));
}

TEST_F(BitPanels, ToggleOfAnOddCaptionClearsIt) {
    // An empty caption is treated like a set bit: the first toggle writes "0" and returns 0, the
    // second sets bit 2 and returns 4.
    LabelBitControl[2]->setText(QString());
    EXPECT_EQ(toggleControlBit(LabelBitControl, 2), 0);
    EXPECT_EQ(LabelBitControl[2]->text(), QStringLiteral("0"));
    EXPECT_EQ(toggleControlBit(LabelBitControl, 2), 4);
}

TEST_F(BitPanels, ToggleOutsideThePanelChangesNothing) {
    ShowBits(LabelBitMotion, LabelBitControl, 0x00, 0x24);
    // The indexes lie just below, just above and far beyond 0 to 7. The call still returns the
    // byte on the panel, here 0x24 from bits 2 and 5.
    for (int index : {-1, 8, 32767}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(toggleControlBit(LabelBitControl, index), 0x24);
        EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00100100"));
    }
}

TEST_F(BitPanels, ScanDetailsShowsAndHidesMotionFirstAndKeepsTheCaptions) {
    showBitPanels(true, FrameMotion, FrameControl);
    EXPECT_TRUE(FrameMotion.visible);
    EXPECT_TRUE(FrameControl.visible);
    ShowBits(LabelBitMotion, LabelBitControl, 0x81, 0x10);

    showBitPanels(false, FrameMotion, FrameControl);
    EXPECT_FALSE(FrameMotion.visible);
    EXPECT_FALSE(FrameControl.visible);
    // Hiding touches the frames alone, so the last scan's bits are there when the panels come
    // back.
    EXPECT_EQ(captions(LabelBitMotion), QStringLiteral("10000001"));
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00001000"));

    showBitPanels(true, FrameMotion, FrameControl);
    EXPECT_EQ(captions(LabelBitMotion), QStringLiteral("10000001"));
    EXPECT_EQ(captions(LabelBitControl), QStringLiteral("00001000"));

    // The log holds the order that the `visible` flags can't show: motion before control, when
    // hiding too.
    EXPECT_EQ(log, QStringList({"show FrameMotion", "show FrameControl", "hide FrameMotion",
                                "hide FrameControl", "show FrameMotion", "show FrameControl"}));
}

} // namespace
} // namespace veltrane
