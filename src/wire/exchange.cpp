/*
 * Turns a recording into requests paired with what the board sent after them. The written bytes of
 * all chunks are joined first, so a command split over two chunks is still read as one, and
 * commands() cuts that run into commands. exchanges() keeps those that isRequest() accepts and
 * hands out the received chunks by their place among the written bytes, not by comparing times.
 */
#include "wire/exchange.h"

#include "wire/commands.h"

#include <algorithm>

namespace veltrane::capture {

namespace {

Ask pairAsk(std::uint8_t first, std::uint8_t second) {
    if (first == cmd::kStop && second == cmd::kScanMode)
        return Ask::StopScan;
    if (first == cmd::kStop && second == cmd::kEncoderMode)
        return Ask::StopEncoder;
    if (first == cmd::kStart && second == cmd::kScanStart)
        return Ask::StartScan;
    if (first == cmd::kStart && second == cmd::kEncoderStart)
        return Ask::StartEncoder;
    return Ask::Other;
}

} // namespace

std::vector<Command> commands(std::span<const std::uint8_t> bytes) {
    std::vector<Command> out;
    for (std::size_t i = 0; i < bytes.size();) {
        Command c;
        c.begin = i;
        const std::uint8_t b = bytes[i];
        std::size_t length = 1;
        if (b == cmd::kStop || b == cmd::kStart) {
            // Without its partner the digit goes alone and the next byte is read afresh: 0x30 0x31
            // 0x36 gives Other, then StartScan.
            if (i + 1 < bytes.size() && pairAsk(b, bytes[i + 1]) != Ask::Other) {
                c.ask = pairAsk(b, bytes[i + 1]);
                length = 2;
            }
        } else if ((b & ~cmd::kAddressMask) == cmd::kWriteBase) {
            c.ask = Ask::Write;
            c.address = b & cmd::kAddressMask;
            // The data byte is taken whatever its value: 0xCA 0x37 is one write to address 10, not
            // a frame request. A write cut off at the end covers one byte.
            length = std::min<std::size_t>(2, bytes.size() - i);
        } else if ((b & ~cmd::kAddressMask) == cmd::kReadBase) {
            c.ask = Ask::Value;
            c.address = b & cmd::kAddressMask;
        } else if (b == cmd::kScanOnce) {
            c.ask = Ask::Record;
        } else if (b == cmd::kFrame) {
            c.ask = Ask::Frame;
        }
        i += length;
        c.end = i;
        out.push_back(c);
    }
    return out;
}

bool isRequest(Ask ask) {
    switch (ask) {
    case Ask::StartScan:
    case Ask::StartEncoder:
    case Ask::Value:
    case Ask::Write:
    case Ask::Record:
    case Ask::Frame:
        return true;
    case Ask::StopScan:
    case Ask::StopEncoder:
    case Ask::Other:
        return false;
    }
    return false;
}

std::vector<Exchange> exchanges(const Capture& capture) {
    // Every client byte with its time, and every board chunk with the number
    // of client bytes written before it.
    std::vector<std::uint8_t> client;
    std::vector<std::int64_t> clientAt;
    struct Chunk {
        std::size_t anchor;
        const std::vector<std::uint8_t>* bytes;
    };
    std::vector<Chunk> chunks;
    for (const Event& e : capture.events) {
        if (e.kind == Kind::ToBoard) {
            client.insert(client.end(), e.bytes.begin(), e.bytes.end());
            // Kept as long as `client`, one time per byte, so that a command's end can index it.
            clientAt.insert(clientAt.end(), e.bytes.size(), e.micros);
        } else if (e.kind == Kind::FromBoard) {
            chunks.push_back({client.size(), &e.bytes});
        }
    }
    std::vector<Exchange> out;
    for (const Command& c : commands(client)) {
        if (!isRequest(c.ask))
            continue;
        Exchange x;
        x.command = c;
        x.bytes.assign(client.begin() + std::ptrdiff_t(c.begin),
                       client.begin() + std::ptrdiff_t(c.end));
        x.micros = clientAt[c.end - 1];
        out.push_back(std::move(x));
    }
    // A chunk belongs to the last request written before it.
    std::size_t next = 0;
    for (const Chunk& chunk : chunks) {
        // Anchors and command ends both only grow, so `next` never has to go back. With requests
        // ending at 1 and 3, a chunk anchored at 2 goes to the first: the second was not fully
        // written yet.
        while (next < out.size() && out[next].command.end <= chunk.anchor)
            ++next;
        if (next == 0)
            continue;
        std::vector<std::uint8_t>& reply = out[next - 1].reply;
        reply.insert(reply.end(), chunk.bytes->begin(), chunk.bytes->end());
    }
    return out;
}

} // namespace veltrane::capture
