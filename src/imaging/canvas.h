#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace veltrane {

// A colour as the canvas stores it; the fourth byte is not part of it.
struct Bgr {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
};

// A picture in memory, laid out so that one copy puts it on the screen:
// 4-byte pixels (blue, green, red, a fourth byte kept at 0), the channel
// varying fastest, then the column, then the row; rows follow one another
// with no gap and row 0, the first in memory, is the bottom row.
//
// The bytes are allocated once, zeroed, when the canvas is made; nothing
// afterwards changes its size, so pointers into it stay valid for its life.
class Canvas {
public:
    static constexpr int kBytesPerPixel = 4;
    static constexpr int kBlue = 0;
    static constexpr int kGreen = 1;
    static constexpr int kRed = 2;
    static constexpr int kFourth = 3;

    // A negative size counts as 0.
    Canvas(int width, int height);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }
    std::size_t sizeInBytes() const { return bytesPerRow() * static_cast<std::size_t>(height_); }

    // Where byte (channel, column, row) lies from the start of the bytes.
    std::size_t offset(int channel, int column, int row) const {
        return static_cast<std::size_t>(row) * bytesPerRow() +
               static_cast<std::size_t>(column) * kBytesPerPixel +
               static_cast<std::size_t>(channel);
    }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }

    // The first byte of row `row` (0 = bottom). No bounds check.
    std::uint8_t* row(int row) { return bytes_.get() + offset(0, 0, row); }
    const std::uint8_t* row(int row) const { return bytes_.get() + offset(0, 0, row); }

    // One byte of one pixel. No bounds check.
    std::uint8_t& at(int channel, int column, int row) {
        return bytes_[offset(channel, column, row)];
    }
    std::uint8_t at(int channel, int column, int row) const {
        return bytes_[offset(channel, column, row)];
    }

    // Every pixel becomes `colour` with its fourth byte 0.
    void fill(Bgr colour);

private:
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

} // namespace veltrane
