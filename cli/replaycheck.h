#pragma once

#include "wire/exchange.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <optional>
#include <vector>

namespace veltrane::cli {

// The registers whose bytes a replay compares, by address.
using RegisterSet = std::bitset<64>;

// "Product_ID,SQUAL", "0,5", "all" (names in any case, decimal addresses
// of the scan record's registers); nothing when a word names none.
std::optional<RegisterSet> registersNamed(const QString& list);

// Whether a stream's count of records or lines in a live run is as
// recorded: the stop goes out at the recorded time, and where the records
// fall against it moves from run to run, so a few more or fewer are the
// same board.
bool sameCount(std::size_t recorded, std::size_t live);

// The differences between the board's answers in a live run and in the
// recording, request by request, one line each: the time of the request in
// the recording, the request, and what differs. The length of every reply
// is compared (each record or line of a stream, and their number within
// sameCount()); the bytes only of `registers`, in register values and scan
// records, since motion, SQUAL and pixels differ from run to run.
QStringList replyDifferences(const std::vector<capture::Exchange>& recorded,
                             const std::vector<capture::Exchange>& live,
                             const RegisterSet& registers);

} // namespace veltrane::cli
