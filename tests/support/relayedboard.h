#pragma once

// The simulated board behind a USB adapter with the usual 16 ms latency
// timer, on the far side of a relay that shows every byte it sent, reached
// by a line of the given kind (directly, or through ser2net): the chain a
// lab has, watched from the middle.

#include "tests/support/boardline.h"
#include "tests/support/boardsim.h"
#include "tests/support/linerelay.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace veltrane::test {

struct RelayedBoard {
    RelayedBoard(LineKind kind, int seed) {
        if (!relay.isValid())
            return;
        board = std::make_unique<BoardSim>(QStringList{"--device", relay.boardDevice(), "--latency",
                                                       "16", "--seed", QString::number(seed)});
        if (board->device().isEmpty())
            return;
        line = std::make_unique<BoardLine>(kind, QStringList{relay.hostDevice()});
    }
    bool isValid() const { return line && line->isValid(); }
    // What the host opens: the relay's end, or ser2net's address for it.
    QString device() const { return line->device(); }

    LineRelay relay;
    std::unique_ptr<BoardSim> board;
    std::unique_ptr<BoardLine> line;
};

} // namespace veltrane::test
