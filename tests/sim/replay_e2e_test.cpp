// The board of a recording as its client meets it: the real program with
// --replay on a pseudo-terminal, a recording written here, a raw peer.
#include "tests/sim/boardprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace veltrane::test {
namespace {

// Writes two digits for each byte, leading zero included: 7 becomes "07". Without the zero, the
// digits after it would pair up wrongly.
std::string hexOf(const Bytes& bytes) {
    std::string out;
    char two[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

Bytes record(int n) {
    return Bytes(15, std::uint8_t(n));
}

// Counts from 0 to 63 four times over, so byte 64 is 0 again.
Bytes frame() {
    Bytes f(256);
    for (int i = 0; i < 256; ++i)
        f[std::size_t(i)] = std::uint8_t(i & 0x3F);
    return f;
}

// A recording file, removed with the test.
class RecordingFile {
public:
    explicit RecordingFile(const std::string& events, bool complete = true) {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // files within one program apart.
        path_ = std::filesystem::temp_directory_path() /
                ("veltrane-replay-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter_++) + ".capture");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a simulator opens it.
        std::ofstream(path_) << "veltrane-capture 1\n"
                                "program veltrane 1.1.0\n"
                                "start 2025-01-02T00:00:00.000000Z\n"
                                "port none\n"
                                "settings 57600,N,8,1\n"
                                "100 open Comm1 57600,N,8,1 /dev/pts/9\n"
                             << events << (complete ? "900000000 end\n" : "");
    }
    ~RecordingFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

// A console's read of register 10, single scan and frame, each with its
// stops first, answered as a board answers.
std::string requests() {
    // The hex stands for what the tests write as text: 3035 is "05", 3032 is "02", 34 is "4" and
    // 37 is "7".
    return "1000 to 3035\n1010 to 3032\n1020 to 8a\n1500 from 12\n"
           "90000 to 3035\n90010 to 3032\n90020 to 34\n92620 from " +
           hexOf(record(7)) + "\n" + "200000 to 3035\n200010 to 3032\n200020 to 37\n244000 from " +
           hexOf(frame()) + "\n";
}

TEST(BoardReplay, AnswersAClientThatWritesWhatTheRecordedOneWrote) {
    const RecordingFile file(requests());
    // Declared after the file and so destroyed before it: the recording outlives the program that
    // replays it.
    Connected c({"--replay", file.path(), "--stats"});
    ASSERT_TRUE(c.peer.isOpen()) << c.board.device();
    // One write here, three events in the recording: the bytes are what has to match, not how they
    // are split.
    c.peer.write(text("0502") + bytes({0x8a}));
    EXPECT_EQ(c.peer.readExactly(1), bytes({0x12}));
    c.peer.write(text("05024"));
    EXPECT_EQ(c.peer.readExactly(15), record(7));
    c.peer.write(text("05027"));
    EXPECT_EQ(c.peer.readExactly(256), frame());
    EXPECT_TRUE(c.peer.readFor(100).empty()) << "nothing the recording does not hold";
    c.peer.close();
    EXPECT_EQ(c.board.waitExit(3000), 0);
    // Three requests in each of three exchanges make 9, and the answers add up to 1 + 15 + 256 =
    // 272 bytes.
    EXPECT_EQ(c.board.errors(),
              "veltrane-board: replay: 9 requests matched, 0 divergences, 272 bytes sent\n");
}

TEST(BoardReplay, OneDifferentByteIsSaidWithItsPlaceAndTheReplayGoesOn) {
    const RecordingFile file(requests());
    Connected c({"--replay", file.path()});
    ASSERT_TRUE(c.peer.isOpen());
    c.peer.write(text("0502") + bytes({0x8b})); // register 11, not 10
    EXPECT_EQ(c.peer.readExactly(1), bytes({0x12})) << "the recorded answer still comes";
    c.peer.write(text("05024"));
    EXPECT_EQ(c.peer.readExactly(15), record(7));
    c.peer.write(text("05027"));
    EXPECT_EQ(c.peer.readExactly(256), frame());
    c.peer.close();
    // A replay that diverged ends with status 3, one that matched with 0, and a recording that
    // cannot be read gives 1.
    EXPECT_EQ(c.board.waitExit(3000), 3);
    const std::string said = c.board.errors();
    EXPECT_NE(said.find("veltrane-board: divergence at "), std::string::npos) << said;
    // Client bytes count from 0: "0502" fills 0 to 3, so the register byte is number 4.
    EXPECT_NE(said.find(" s: client byte 4: expected 8a, got 8b\n"), std::string::npos) << said;
    // Searches again from just past the first hit. The program runs without --stats here, as the
    // statistics line also contains "divergence".
    EXPECT_EQ(said.find("divergence", said.find("divergence") + 1), std::string::npos)
        << "one divergence, one line: " << said;
}

TEST(BoardReplay, AStreamEndsAtTheClientsStopWithItsRecordsWhole) {
    // Continuous scanning: forty records, 10 ms apart, then the stop.
    std::string events = "1000 to 3032\n1010 to 3136\n";
    // Record i + 1 is due at 3600 + 10000 * i, so the last comes at 393600, ahead of the recorded
    // stop at 500000.
    for (int i = 0; i < 40; ++i)
        events += std::to_string(3600 + 10000 * i) + " from " + hexOf(record(i + 1)) + "\n";
    events += "500000 to 3035\n";
    const RecordingFile file(events);
    Connected c({"--replay", file.path()});
    ASSERT_TRUE(c.peer.isOpen());
    c.peer.write(text("0216"));
    // Waiting for three records makes sure the stream is running before the stop is written.
    Bytes got = c.peer.readExactly(15 * 3);
    c.peer.write(text("05"));
    // Collects the rest, including a record that was still going out when the stop arrived.
    got = got + c.peer.readFor(200);
    ASSERT_EQ(got.size() % 15, 0u) << "whole records only";
    ASSERT_LT(got.size(), 40u * 15) << "the stop ended the stream";
    Bytes expected;
    // How many records arrive depends on timing, so the expected bytes are built from the count
    // received: 60 bytes mean records 1 to 4.
    for (std::size_t i = 0; i < got.size() / 15; ++i)
        expected = expected + record(int(i) + 1);
    EXPECT_EQ(got, expected) << "the recording's records, in order";
    c.peer.close();
    EXPECT_EQ(c.board.waitExit(3000), 0) << c.board.errors();
}

TEST(BoardReplay, ARecordingThatCannotBeReadIsSaidAtOnce) {
    const Finished missing = runToEnd({"--replay", "/nonexistent/session.capture"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.output.empty()) << "no device line when nothing is served";

    const RecordingFile broken("1000 to 3g\n");
    // Started without a peer, since the program is expected to exit rather than serve a device.
    BoardProcess board({"--replay", broken.path()});
    EXPECT_EQ(board.waitExit(3000), 1);
    EXPECT_NE(board.errors().find(broken.path() + ":7: a character that is no hex digit"),
              std::string::npos);

    // Cut short by a crash: said, and replayed as far as it goes.
    const RecordingFile cut("1000 to 8a\n1500 from 12\n", false);
    Connected c({"--replay", cut.path()});
    ASSERT_TRUE(c.peer.isOpen());
    c.peer.write(bytes({0x8a}));
    EXPECT_EQ(c.peer.readExactly(1), bytes({0x12}));
    c.peer.close();
    // A missing end line is reported but is no divergence, so the status stays 0.
    EXPECT_EQ(c.board.waitExit(3000), 0);
    EXPECT_NE(c.board.errors().find("was cut short (it has no end line): replaying what it holds"),
              std::string::npos);
}

} // namespace
} // namespace veltrane::test
