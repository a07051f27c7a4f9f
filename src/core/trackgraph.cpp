#include "core/trackgraph.h"

namespace veltrane {

TrackGraph::TrackGraph(PictureView& PictureBoard, TextView& LabelXY, EntryView& TextScaleImmage)
    : PictureBoard(PictureBoard), LabelXY(LabelXY), TextScaleImmage(TextScaleImmage) {
    InitBoard();
}

void TrackGraph::InitBoard() {
    boardBits_.fill(kWhite);
    boardShown_ = false;
}

void TrackGraph::startPosition() {
    track_ = TrackState{};
}

void TrackGraph::BoardShow() {
    PictureBoard.showCanvas(boardBits_);
    boardShown_ = true;
}

void TrackGraph::AddMotion(std::uint8_t deltaX, std::uint8_t deltaY) {
    // As a signed byte 0xFF is -1, so 10 becomes 9.
    track_.PosX = addWrapping(track_.PosX, signedByte(deltaX));
    track_.PosY = addWrapping(track_.PosY, signedByte(deltaY));
}

void TrackGraph::PlotTrack() {
    LabelXY.setText(trackCaption(track_.PosX, track_.PosY));
    const std::optional<BoardPixel> mark = trackPixel(track_.PosX, track_.PosY, track_.ScaleDiv);
    if (!mark)
        return;
    // Black in the three colour bytes; the fourth byte keeps its value.
    boardBits_.at(Canvas::kBlue, mark->column, mark->row) = 0;
    boardBits_.at(Canvas::kGreen, mark->column, mark->row) = 0;
    boardBits_.at(Canvas::kRed, mark->column, mark->row) = 0;
    // A record changes one pixel: the rest of the picture stays as it is.
    if (boardShown_)
        PictureBoard.showCanvasPart(boardBits_, CanvasArea{mark->column, mark->row, 1, 1});
    else
        BoardShow();
}

void TrackGraph::CommandResetBoardClick() {
    InitBoard();
    BoardShow();
    // The divisor changes only right after the canvas is cleared, so every
    // mark on it was made with the same divisor.
    if (const std::optional<std::int32_t> divisor = parseScaleDiv(TextScaleImmage.text()))
        track_.ScaleDiv = *divisor;
    else
        TextScaleImmage.setText(QString::number(track_.ScaleDiv));
}

void TrackGraph::TextScaleImmageKeyPress(char16_t& keyCode) {
    switch (classifyScaleKey(keyCode)) {
    case ScaleKey::ResetThenPass:
        // Runs before the key goes on, so a rejected divisor is already replaced when Enter
        // passes.
        CommandResetBoardClick();
        break;
    case ScaleKey::Pass:
        break;
    case ScaleKey::Cancel:
        keyCode = 0;
        break;
    }
}

// Scans taken while the board is hidden still move the position but leave no marks, so the track
// can resume with a gap.
void TrackGraph::CheckTrackClick(bool checked) {
    PictureBoard.setVisible(checked);
}

bool TrackGraph::boardVisible() const {
    return PictureBoard.isVisible();
}

} // namespace veltrane
