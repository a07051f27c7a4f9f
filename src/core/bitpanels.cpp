/*
 * Writes register bits into the label captions of the two bit panels and reads them back.
 * ShowBits() overwrites both panels from a scan, so a bit flipped by toggleControlBit() lasts on
 * screen only until the next such call.
 */
#include "core/bitpanels.h"

#include "scan/bitcaptions.h"

#include <QLatin1String>

namespace veltrane {

void fillBitPanel(const BitViews& values, const BitViews& meanings, const BitMeanings& bits) {
    for (int i = 0; i < kBitCount; ++i) {
        values[i]->setText(QStringLiteral("0"));
        meanings[i]->setText(QLatin1String(bits[i].data(), qsizetype(bits[i].size())));
    }
}

void ShowBits(const BitViews& LabelBitMotion, const BitViews& LabelBitControl, std::uint8_t motion,
              std::uint8_t configuration) {
    for (int i = 0; i < kBitCount; ++i) {
        LabelBitMotion[i]->setText(bitCaption(motion, i));
        LabelBitControl[i]->setText(bitCaption(configuration, i));
    }
}

std::uint8_t toggleControlBit(const BitViews& LabelBitControl, int index) {
    if (index >= 0 && index < kBitCount) {
        TextView& label = *LabelBitControl[index];
        label.setText(flippedCaption(label.text()));
    }
    // Collected after the flip, so the byte carries the new bit; with an index out of range it is
    // the byte as displayed.
    BitTexts captions;
    for (int i = 0; i < kBitCount; ++i)
        captions[i] = LabelBitControl[i]->text();
    return byteFromCaptions(captions);
}

void showBitPanels(bool checked, PaneView& FrameMotion, PaneView& FrameControl) {
    FrameMotion.setVisible(checked);
    FrameControl.setVisible(checked);
}

} // namespace veltrane
