// How long the imaging work of one received block takes: a frame (256 bytes,
// 44 ms on the wire) and the track part of a scan record (15 bytes, 2.6 ms).
// Both must stay a small fraction of that.

#include "core/framepicture.h"
#include "core/trackgraph.h"
#include "ui/views.h"
#include "widgets/picturebox.h"

#include "bench/support/benchmain.h"
#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace veltrane {
namespace {

// The frame branch: copy the block out of what the port read, FrameLoad,
// FrameShow into a 64 x 64 box.
void BM_FramePath(benchmark::State& state) {
    QWidget panel;
    PictureBox PictureTest(QSize(kFrameSide, kFrameSide), &panel);
    PictureBoxView view(PictureTest);
    FramePicture picture(view);
    QByteArray input(kFrameBytes, Qt::Uninitialized);
    for (int n = 0; n < kFrameBytes; ++n)
        input[n] = static_cast<char>(n * 7);

    for (auto _ : state) {
        FrameBlock frame;
        std::transform(input.cbegin(), input.cbegin() + kFrameBytes, frame.begin(),
                       [](char byte) { return static_cast<std::uint8_t>(byte); });
        picture.FrameLoad(frame);
        picture.FrameShow();
        benchmark::DoNotOptimize(PictureTest.image().constBits());
        input[0] = static_cast<char>(input[0] + 1);
    }
}
BENCHMARK(BM_FramePath);

// The track part of a scan: AddMotion and PlotTrack with a mark on the
// canvas, so the label caption and the blit of the whole 365 x 271 canvas
// are in every round.
void BM_TrackPath(benchmark::State& state) {
    QWidget window;
    PictureBox PictureBoard(QSize(kBoardWidth, kBoardHeight), &window);
    QLabel LabelXY(QStringLiteral("X = 000000   Y = 000000"), &PictureBoard);
    QLineEdit TextScaleImmage(QStringLiteral("1"), &window);
    PictureBoxView boardView(PictureBoard);
    LabelText labelView(LabelXY);
    BoxText scaleView(TextScaleImmage);
    TrackGraph graph(boardView, labelView, scaleView);
    graph.CommandResetBoardClick(); // divisor 1: every step moves the mark

    std::uint8_t step = 0x01;
    int n = 0;
    for (auto _ : state) {
        graph.AddMotion(step, step);
        graph.PlotTrack();
        if (++n % 100 == 0)
            step = static_cast<std::uint8_t>(-static_cast<std::int8_t>(step)); // stay on the canvas
    }
    benchmark::DoNotOptimize(graph.PosX());
}
BENCHMARK(BM_TrackPath);

// The copy of the whole track canvas as the blit makes it: rows copied as
// they are, with the fourth byte of every pixel set to 0xFF on the way (the
// canvas keeps it 0, RGB32 wants it opaque).
void BM_BlitBoard(benchmark::State& state) {
    Canvas board(kBoardWidth, kBoardHeight);
    board.fill(Bgr{0xFF, 0xFF, 0xFF});
    QImage image(kBoardWidth, kBoardHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        blitCanvas(board, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlitBoard);

// For comparison: a bare memcpy per row, which leaves the fourth byte 0 and
// so shows wrong colours; the floor for any copy ...
void BM_BlitBoardBareMemcpy(benchmark::State& state) {
    Canvas board(kBoardWidth, kBoardHeight);
    QImage image(kBoardWidth, kBoardHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        uchar* top = image.bits();
        for (int r = 0; r < board.height(); ++r)
            std::memcpy(top + (board.height() - 1 - r) * image.bytesPerLine(), board.row(r),
                        board.bytesPerRow());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlitBoardBareMemcpy);

// ... and each pixel built on its own with qRgb, the plainest correct copy.
void BM_BlitBoardPerPixel(benchmark::State& state) {
    Canvas board(kBoardWidth, kBoardHeight);
    QImage image(kBoardWidth, kBoardHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        uchar* top = image.bits();
        for (int r = 0; r < board.height(); ++r) {
            const std::uint8_t* in = board.row(r);
            auto* out =
                reinterpret_cast<QRgb*>(top + (board.height() - 1 - r) * image.bytesPerLine());
            for (int c = 0; c < board.width(); ++c, in += Canvas::kBytesPerPixel)
                out[c] = qRgb(in[Canvas::kRed], in[Canvas::kGreen], in[Canvas::kBlue]);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlitBoardPerPixel);

// The paint that follows a blit once the event loop runs: the persistent
// image drawn into a shown box (offscreen raster).
void BM_PaintBoard(benchmark::State& state) {
    PictureBox PictureBoard(QSize(kBoardWidth, kBoardHeight));
    Canvas board(kBoardWidth, kBoardHeight);
    board.fill(Bgr{0xFF, 0xFF, 0xFF});
    PictureBoard.showCanvas(board);
    PictureBoard.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        PictureBoard.repaint();
}
BENCHMARK(BM_PaintBoard);

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    return veltrane::bench::runBenchmarks(argc, argv);
}
