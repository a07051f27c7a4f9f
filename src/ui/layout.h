#pragma once

#include <QRect>

namespace veltrane::layout {

// The window is laid out in twips (1/1440 inch) for 96 dots per inch, where
// 15 twips make one pixel. Every place below is the control's outer left and
// top in its container, then its width and height, as the window's drawing
// gives them; px() turns them into pixels.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kTwipsPerPixel = 15;

constexpr QRect px(Twips t) {
    return QRect(t.left / kTwipsPerPixel, t.top / kTwipsPerPixel, t.width / kTwipsPerPixel,
                 t.height / kTwipsPerPixel);
}

// The window's client area: 9450 x 7290 twips.
inline constexpr int kClientWidth = 9450 / kTwipsPerPixel;  // 630
inline constexpr int kClientHeight = 7290 / kTwipsPerPixel; // 486

// On the window.
inline constexpr Twips ComboPort{5880, 180, 1575, 315};
inline constexpr Twips FrameControls{5880, 600, 3255, 6075};
inline constexpr Twips TextBuffer{7560, 180, 1335, 315};
inline constexpr Twips CommandIbuffCount{8880, 180, 375, 315};
inline constexpr Twips FrameControl{2760, 4380, 2895, 2295};
inline constexpr Twips FrameMotion{120, 4380, 2535, 2295};
inline constexpr Twips PictureBoard{120, 180, 5535, 4125};
inline constexpr Twips TextData{120, 180, 5535, 4095};
inline constexpr Twips LabelTimer{120, 6720, 5535, 315};

// In FrameControls.
inline constexpr Twips CommandEcodeOn{1680, 300, 1455, 495};
inline constexpr Twips CommandEcodeOff{1680, 780, 1455, 495};
inline constexpr Twips CommandReadReg{1680, 1500, 1455, 495};
inline constexpr Twips CommandWriteReg{1680, 1980, 1455, 495};
inline constexpr Twips TextReg{120, 1680, 495, 285};
inline constexpr Twips Label1{720, 1740, 615, 255};
inline constexpr Twips TextBuff{120, 2160, 495, 285};
inline constexpr Twips Label2{720, 2220, 615, 255};
inline constexpr Twips CommandSingleScan{1680, 2700, 1455, 495};
inline constexpr Twips CheckDetail{120, 2880, 1215, 375};
inline constexpr Twips CommandScanOn{1680, 3240, 1455, 495};
inline constexpr Twips CheckTrack{120, 3420, 1335, 375};
inline constexpr Twips CommandScanOff{1680, 3720, 1455, 495};
inline constexpr Twips CommandResetBoard{960, 3900, 615, 315};
inline constexpr Twips TextScaleImmage{240, 3915, 735, 270};
inline constexpr Twips Label3{120, 3960, 135, 195};
inline constexpr Twips CommandFrame{1680, 4440, 1455, 495};
inline constexpr Twips PictureTest{120, 4620, 1020, 1020};
inline constexpr Twips CommandScanFrameOn{1680, 4980, 1455, 495};
inline constexpr Twips CommandScanFrameOff{1680, 5460, 1455, 495};
inline constexpr Twips LabelNumFrame{120, 5700, 975, 255};

// The three dividing lines of FrameControls, from (x1, y) to (x2, y).
struct HLine {
    int x1;
    int x2;
    int y;
};
inline constexpr HLine Line1{120, 3120, 1380};
inline constexpr HLine Line2{120, 3120, 4320};
inline constexpr HLine Line3{120, 3120, 2580};

// The bit panels' arrays: member i stands at top 240 + 240 i.
constexpr int bitRowTop(int i) {
    return 240 + 240 * i;
}
// Member i of an array: its left and size from here, its top from bitRowTop(i).
struct BitColumn {
    int left;
    int width;
    int height;
    constexpr Twips at(int i) const { return {left, bitRowTop(i), width, height}; }
};
inline constexpr BitColumn CommandChangeControl{120, 255, 195};
inline constexpr BitColumn LabelBitControl{480, 135, 255};
inline constexpr BitColumn LabelControl{720, 2055, 255};
inline constexpr BitColumn LabelBitMotion{120, 135, 255};
inline constexpr BitColumn LabelMotion{360, 2055, 255};

// In PictureBoard's drawable area.
inline constexpr Twips LabelXY{120, 3840, 3015, 195};

// The picture boxes' drawable areas, the sizes of their canvases: a 3-D
// border two pixels wide surrounds each.
inline constexpr int kPictureBorder = 2;

// Fonts: "Courier New" at 8.25 pt and 9.75 pt are 11 and 13 pixels at 96 dpi;
// the interface font takes 8.25 pt too.
inline constexpr int kInterfacePx = 11;
inline constexpr int kCourierSmallPx = 11;
inline constexpr int kCourierLargePx = 13;

} // namespace veltrane::layout
