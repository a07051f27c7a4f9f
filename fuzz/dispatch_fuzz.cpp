// The receive dispatcher's decision without a console: an event code and the
// console flags into the path, and the block the path reads into what it
// shows. The path follows the flags alone, in the order frame, scan, single
// value, and only for received data; nothing else of the state counts. The
// frame path takes the first 256 bytes of its read and the scan path the
// first 15, each nothing from a shorter block and never a byte past its end.
//
// Input: the event code (mostly received data), the flags, the frame count
// and the button colour, then the block.
#include "core/console.h"
#include "fuzz/fuzzcheck.h"
#include "imaging/framecanvas.h"
#include "link/serialcontrol.h"
#include "scan/scanreport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

const char* name(ReceivePath path) {
    switch (path) {
    case ReceivePath::Ignore:
        return "ignore";
    case ReceivePath::Frame:
        return "frame";
    case ReceivePath::Scan:
        return "scan";
    case ReceivePath::Value:
        return "single value";
    }
    return "?";
}

// Received data goes to the frame while one is awaited, else to the scan
// while one is active, else to the single-value box; any other event goes
// nowhere.
ReceivePath expectedPath(int eventcode, bool FramePending, bool ScanActive) {
    if (eventcode != 2)
        return ReceivePath::Ignore;
    if (FramePending)
        return ReceivePath::Frame;
    return ScanActive ? ReceivePath::Scan : ReceivePath::Value;
}

// What a path reads must be the start of the block, byte for byte.
template <typename Taken>
void checkTaken(const std::optional<Taken>& taken, const std::vector<std::uint8_t>& block,
                const char* what) {
    const std::size_t length = std::tuple_size_v<Taken>;
    FUZZ_CHECK(taken.has_value() == (block.size() >= length), "a block of %zu bytes %s a %s",
               block.size(), taken ? "gave" : "gave no", what);
    if (taken)
        for (std::size_t i = 0; i < length; ++i)
            FUZZ_CHECK((*taken)[i] == block[i], "%s byte %zu is %d, the block's is %d", what, i,
                       (*taken)[i], block[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int eventcode =
        in.ConsumeBool() ? SerialControl::kEvReceive : in.ConsumeIntegralInRange(-4, 1010);
    ConsoleState state;
    state.FramePending = in.ConsumeBool();
    state.ScanActive = in.ConsumeBool();
    state.ScanContinuous = in.ConsumeBool();
    state.FrameCount = in.ConsumeIntegral<std::int32_t>();
    state.NormalBackColor = QColor::fromRgb(in.ConsumeIntegral<std::uint32_t>());
    // A buffer of exactly the block's size: a read past it is caught.
    const std::vector<std::uint8_t> block = in.ConsumeRemainingBytes<std::uint8_t>();
    const QByteArrayView view(block.data(), qsizetype(block.size()));

    const ReceivePath path = receivePath(eventcode, state);
    const ReceivePath expected = expectedPath(eventcode, state.FramePending, state.ScanActive);
    FUZZ_CHECK(path == expected,
               "code %d, FramePending %d, ScanActive %d: the %s path, expected the %s path",
               eventcode, state.FramePending, state.ScanActive, name(path), name(expected));

    // The rest of the state has no say.
    ConsoleState other = state;
    other.ScanContinuous = !state.ScanContinuous;
    other.FrameCount = ~state.FrameCount;
    other.NormalBackColor = Qt::red;
    FUZZ_CHECK(receivePath(eventcode, other) == path,
               "ScanContinuous, FrameCount or the button colour changed the path");

    switch (path) {
    case ReceivePath::Frame:
        checkTaken(frameBlockFrom(view), block, "frame");
        break;
    case ReceivePath::Scan:
        checkTaken(scanRecordFrom(view), block, "scan record");
        break;
    case ReceivePath::Value:
    case ReceivePath::Ignore:
        break;
    }
    return 0;
}
