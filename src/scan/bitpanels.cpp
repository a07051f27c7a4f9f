/*
 * Shows two register bytes as rows of bit labels and turns the control row back into a byte after
 * a toggle. The label texts themselves hold the bits being edited, so toggleControlBit() works
 * from what ShowBits() last displayed.
 */
#include "bitpanels.h"

#include <QLabel>
#include <QLatin1String>
#include <QWidget>

namespace veltrane {

void fillBitPanel(const BitLabels& values, const BitLabels& meanings, const BitCaptions& captions) {
    for (int i = 0; i < kBitCount; ++i) {
        values[i]->setText(QStringLiteral("0"));
        meanings[i]->setText(QLatin1String(captions[i].data(), qsizetype(captions[i].size())));
    }
}

void ShowBits(const BitLabels& LabelBitMotion, const BitLabels& LabelBitControl,
              std::uint8_t motion, std::uint8_t configuration) {
    for (int i = 0; i < kBitCount; ++i) {
        LabelBitMotion[i]->setText(bitCaption(motion, i));
        LabelBitControl[i]->setText(bitCaption(configuration, i));
    }
}

std::uint8_t toggleControlBit(const BitLabels& LabelBitControl, int index) {
    // An index out of range flips nothing, and the byte already shown is returned.
    if (index >= 0 && index < kBitCount) {
        QLabel& label = *LabelBitControl[index];
        label.setText(flippedCaption(label.text()));
    }
    BitTexts captions;
    // Reads the whole row after the flip: with bits 0 and 2 set (5), toggling bit 3 gives 13.
    for (int i = 0; i < kBitCount; ++i)
        captions[i] = LabelBitControl[i]->text();
    return byteFromCaptions(captions);
}

void showBitPanels(bool checked, QWidget& FrameMotion, QWidget& FrameControl) {
    FrameMotion.setVisible(checked);
    FrameControl.setVisible(checked);
}

} // namespace veltrane
