/*
 * Compares a live run's exchanges with the recorded ones and lists what differs as lines of text.
 * replyDifferences pairs the two lists by position: a stream's replies are cut into records or
 * lines that are compared in turn, other replies by length and, for chosen registers, by value.
 * registersNamed makes that choice from a comma-separated list; it limits the value checks alone,
 * not those of counts and lengths.
 */
#include "cli/replaycheck.h"

#include "wire/numbertext.h"
#include "wire/registermap.h"

#include <algorithm>

namespace veltrane::cli {

namespace {

using Bytes = std::vector<std::uint8_t>;

QString byteText(std::uint8_t b) {
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

QString bytesText(const Bytes& bytes) {
    QStringList parts;
    for (const std::uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

QString requestText(const capture::Exchange& x) {
    switch (x.command.ask) {
    case capture::Ask::Value:
        return QStringLiteral("read %1").arg(x.command.address);
    case capture::Ask::Write:
        // The value written is the second byte of the request; a shorter request is shown by its
        // address alone.
        return x.bytes.size() > 1
                   ? QStringLiteral("write %1 %2").arg(x.command.address).arg(x.bytes[1])
                   : QStringLiteral("write %1").arg(x.command.address);
    case capture::Ask::Record:
        return QStringLiteral("scan");
    case capture::Ask::Frame:
        return QStringLiteral("frame");
    case capture::Ask::StartScan:
        return QStringLiteral("scan on");
    case capture::Ask::StartEncoder:
        return QStringLiteral("encoder on");
    default:
        return bytesText(x.bytes);
    }
}

// A stream's records or lines, each whole, and the bytes after the last.
struct Units {
    std::vector<Bytes> whole;
    std::size_t tail = 0;
};

// Scan records are cut by size, so a byte equal to '\n' inside one does not split it; encoder
// lines end at '\n', which stays in the unit. An encoder reply "ab\ncd" gives one unit of 3 bytes
// and a tail of 2.
Units unitsOf(const Bytes& reply, capture::Ask ask) {
    Units units;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const bool ends =
            ask == capture::Ask::StartScan ? i + 1 - begin == kScanReplySize : reply[i] == '\n';
        if (!ends)
            continue;
        units.whole.emplace_back(reply.begin() + std::ptrdiff_t(begin),
                                 reply.begin() + std::ptrdiff_t(i + 1));
        begin = i + 1;
    }
    units.tail = reply.size() - begin;
    return units;
}

// The named registers of two scan records, where they differ.
void compareRecords(const Bytes& recorded, const Bytes& live, const RegisterSet& registers,
                    const QString& prefix, QStringList& out) {
    // Guards the indexing below, as a single scan's reply may be cut short. The caller has then
    // already listed any difference in length.
    if (recorded.size() < kScanRecordSize || live.size() < kScanRecordSize)
        return;
    for (const RegisterRow& row : kRegisterMap) {
        // The address picks the register from the set, while the index is its place in the record;
        // the two are not interchangeable.
        if (!registers.test(std::size_t(row.address)) || recorded[row.index] == live[row.index])
            continue;
        out << QStringLiteral("%1: %2 %3, recorded %4")
                   .arg(prefix, QLatin1String(row.name.data(), qsizetype(row.name.size())),
                        byteText(live[row.index]), byteText(recorded[row.index]));
    }
}

// A stream that ran until the end of the recording or of the live run was
// cut by the port's close wherever the board then was: the bytes after its
// last whole record or line tell nothing of the board.
void compareStream(const capture::Exchange& recorded, const capture::Exchange& live,
                   bool cutByTheEnd, const RegisterSet& registers, const QString& prefix,
                   QStringList& out) {
    const capture::Ask ask = recorded.command.ask;
    const QString what =
        ask == capture::Ask::StartScan ? QStringLiteral("record") : QStringLiteral("line");
    const Units r = unitsOf(recorded.reply, ask);
    const Units l = unitsOf(live.reply, ask);
    if (!sameCount(r.whole.size(), l.whole.size()))
        out << QStringLiteral("%1: %2 %3s, recorded %4")
                   .arg(prefix)
                   .arg(l.whole.size())
                   .arg(what)
                   .arg(r.whole.size());
    if (r.tail != l.tail && !cutByTheEnd)
        out << QStringLiteral("%1: %2 bytes after the last whole %3, recorded %4")
                   .arg(prefix)
                   .arg(l.tail)
                   .arg(what)
                   .arg(r.tail);
    // Units without a partner are covered by the count check above, which lets a small difference
    // pass in silence.
    const std::size_t common = std::min(r.whole.size(), l.whole.size());
    for (std::size_t k = 0; k < common; ++k) {
        const QString place = QStringLiteral("%1, %2 %3").arg(prefix, what).arg(k + 1);
        // Encoder lines are compared by length only, so a line of the same length with other
        // content is not listed.
        if (ask == capture::Ask::StartScan)
            compareRecords(r.whole[k], l.whole[k], registers, place, out);
        else if (r.whole[k].size() != l.whole[k].size())
            out << QStringLiteral("%1: %2 bytes, recorded %3")
                       .arg(place)
                       .arg(l.whole[k].size())
                       .arg(r.whole[k].size());
    }
}

} // namespace

// One word that names no register rejects the whole list, even beside "all". Empty words are
// skipped, but a list with nothing else, such as "," or the empty text, gives nothing rather than
// an empty set.
std::optional<RegisterSet> registersNamed(const QString& list) {
    RegisterSet set;
    for (const QString& word : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = word.trimmed();
        if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            for (const RegisterRow& row : kRegisterMap)
                set.set(std::size_t(row.address));
            continue;
        }
        const QByteArray latin = name.toLatin1();
        const std::optional<std::int64_t> address =
            parseNumber(std::string_view(latin.constData(), std::size_t(latin.size())), 0, 63);
        // A word that reads as a number is matched by address only, so a number from 0 to 63
        // without a row in the map is refused too.
        const auto row = std::find_if(kRegisterMap.begin(), kRegisterMap.end(), [&](const auto& r) {
            return address ? r.address == *address
                           : name.compare(QLatin1String(r.name.data(), qsizetype(r.name.size())),
                                          Qt::CaseInsensitive) == 0;
        });
        if (row == kRegisterMap.end())
            return std::nullopt;
        set.set(std::size_t(row->address));
    }
    if (set.none())
        return std::nullopt;
    return set;
}

bool sameCount(std::size_t recorded, std::size_t live) {
    // A twentieth of the recorded count, rounded down, but at least 2: 100 recorded allow 95 to
    // 105 live, and 10 allow 8 to 12.
    const std::size_t slack = std::max<std::size_t>(2, recorded / 20);
    // The smaller is taken from the larger because an unsigned difference would wrap below zero.
    return (recorded > live ? recorded - live : live - recorded) <= slack;
}

QStringList replyDifferences(const std::vector<capture::Exchange>& recorded,
                             const std::vector<capture::Exchange>& live,
                             const RegisterSet& registers) {
    QStringList out;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const capture::Exchange& r = recorded[i];
        // The time comes from the recorded exchange, in seconds: 1500000 microseconds show as
        // "1.500000 s".
        const QString prefix =
            QStringLiteral("%1 s %2").arg(double(r.micros) / 1e6, 0, 'f', 6).arg(requestText(r));
        if (i >= live.size()) {
            out << prefix + QStringLiteral(": not sent");
            continue;
        }
        const capture::Exchange& l = live[i];
        // Replies to different requests cannot be compared, so the pair ends here. Later pairs are
        // still matched by position, so one extra request in the live run shifts all that follow.
        if (l.bytes != r.bytes) {
            out << QStringLiteral("%1: sent %2").arg(prefix, bytesText(l.bytes));
            continue;
        }
        switch (r.command.ask) {
        case capture::Ask::StartScan:
        case capture::Ask::StartEncoder:
            // Last in either list counts as cut by the end, since the shorter run may have stopped
            // in mid-stream.
            compareStream(r, l, i + 1 == recorded.size() || i + 1 == live.size(), registers, prefix,
                          out);
            continue;
        default:
            break;
        }
        // A length difference does not end the pair: the value checks below still run on the bytes
        // that are there.
        if (l.reply.size() != r.reply.size())
            out << QStringLiteral("%1: %2 bytes, recorded %3")
                       .arg(prefix)
                       .arg(l.reply.size())
                       .arg(r.reply.size());
        if (r.command.ask == capture::Ask::Value && registers.test(r.command.address) &&
            !r.reply.empty() && !l.reply.empty() && r.reply[0] != l.reply[0])
            out << QStringLiteral("%1: %2, recorded %3")
                       .arg(prefix, byteText(l.reply[0]), byteText(r.reply[0]));
        if (r.command.ask == capture::Ask::Record)
            compareRecords(r.reply, l.reply, registers, prefix, out);
    }
    // Runs only when the live list is the longer one; these lines carry the live run's own times.
    for (std::size_t i = recorded.size(); i < live.size(); ++i)
        out << QStringLiteral("%1 s %2: not in the recording")
                   .arg(double(live[i].micros) / 1e6, 0, 'f', 6)
                   .arg(requestText(live[i]));
    return out;
}

} // namespace veltrane::cli
