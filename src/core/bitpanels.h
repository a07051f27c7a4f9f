#pragma once

#include "core/view.h"
#include "wire/registermap.h"

#include <cstdint>

namespace veltrane {

// Sets the meaning labels of a panel to the register's bit meanings and its
// value labels to "0", as they stand before the first scan.
void fillBitPanel(const BitViews& values, const BitViews& meanings, const BitMeanings& bits);

// Shows the Motion and Configuration bytes of a scan bit by bit, row by row,
// the Motion label of a row before the Configuration label of the same row.
void ShowBits(const BitViews& LabelBitMotion, const BitViews& LabelBitControl, std::uint8_t motion,
              std::uint8_t configuration);

// Flips the caption of LabelBitControl(index) and returns the Configuration
// byte the eight captions now show. The labels are the console's only copy
// of the register, so the other bits come from the panel as displayed. An
// index outside 0..7 flips nothing.
std::uint8_t toggleControlBit(const BitViews& LabelBitControl, int index);

// "Scan Details": shows or hides the two panels, Motion first. The labels
// keep their captions while hidden.
void showBitPanels(bool checked, PaneView& FrameMotion, PaneView& FrameControl);

} // namespace veltrane
