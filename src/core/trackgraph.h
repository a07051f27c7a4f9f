#pragma once

#include "core/view.h"
#include "imaging/canvas.h"
#include "imaging/trackmath.h"

#include <cstdint>

namespace veltrane {

// The motion track: sums the motion counts of every scan into a position and,
// while the graph is shown, marks the position divided by ScaleDiv as a black
// pixel on a white canvas in PictureBoard, with the exact position in LabelXY.
// Marks add up until Reset; the divisor typed into TextScaleImmage takes
// effect when Reset runs (its button, or Enter in the box).
//
// The controls belong to the window and must outlive the graph. Construction
// leaves the start-up state (position 0, 0, divisor 100, canvas white) and
// draws nothing. The window gives every key typed into TextScaleImmage to
// TextScaleImmageKeyPress first.
class TrackGraph {
public:
    TrackGraph(PictureView& PictureBoard, TextView& LabelXY, EntryView& TextScaleImmage);
    TrackGraph(const TrackGraph&) = delete;
    TrackGraph& operator=(const TrackGraph&) = delete;

    // Clears the canvas to white; draws nothing.
    void InitBoard();
    // Puts the position back at 0, 0 and the divisor at 100, as at start-up.
    // Nothing is drawn and the divisor box keeps its text.
    void startPosition();
    // Puts the canvas into PictureBoard's image and repaints it.
    void BoardShow();
    // Adds a scan's Delta_X and Delta_y bytes, read as signed, to the position.
    void AddMotion(std::uint8_t deltaX, std::uint8_t deltaY);
    // Writes the position into LabelXY and, when the scaled point lies on the
    // canvas, marks it and shows the canvas: once PictureBoard holds the
    // canvas, only the new mark goes into its image. The scan handling calls
    // it only while the graph is shown (boardVisible()).
    void PlotTrack();

    // Reset: clears and shows the canvas, then takes the divisor from
    // TextScaleImmage, or puts the current one back there if the text is not
    // a whole number from 1 to 100000. The position stays.
    void CommandResetBoardClick();
    // The KeyPress handler of TextScaleImmage: Enter runs Reset and passes;
    // Backspace, "-" and digits pass; any other key is cancelled (set to 0).
    void TextScaleImmageKeyPress(char16_t& keyCode);
    // Shows PictureBoard when the box is ticked, hides it otherwise. The box
    // shows its image as last drawn; nothing is drawn here.
    void CheckTrackClick(bool checked);

    // Whether the graph is shown: PictureBoard's own visible flag, which holds
    // even while the window itself is not on the screen.
    bool boardVisible() const;

    std::int32_t PosX() const { return track_.PosX; }
    std::int32_t PosY() const { return track_.PosY; }
    std::int32_t ScaleDiv() const { return track_.ScaleDiv; }
    const Canvas& BoardBits() const { return boardBits_; }

private:
    struct TrackState {
        std::int32_t PosX = 0;
        std::int32_t PosY = 0;
        std::int32_t ScaleDiv = kScaleDivStart;
    };

    static constexpr Bgr kWhite{0xFF, 0xFF, 0xFF};

    PictureView& PictureBoard;
    TextView& LabelXY;
    EntryView& TextScaleImmage;
    TrackState track_;
    Canvas boardBits_{kBoardWidth, kBoardHeight};
    // Whether PictureBoard's image holds the canvas but for the marks made
    // since: false from start-up, and from InitBoard to the next BoardShow.
    bool boardShown_ = false;
};

} // namespace veltrane
