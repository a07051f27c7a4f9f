#pragma once

#include "core/view.h"
#include "link/portmap.h"
#include "link/portmessages.h"
#include "link/serialcontrol.h"

#include <QObject>
#include <QString>

#include <functional>

namespace veltrane {

inline const QString kPortNotAvailable = QStringLiteral("Selected Comm Port Not Available");

// Choosing Comm1..Comm8 in the port list, setting the line up, and the two
// buffer diagnostics beside the list.
class PortSelection : public QObject {
    Q_OBJECT

public:
    // The port map as it stands now: the environment and the system's ports
    // are read afresh for each refresh, once.
    using CurrentMap = std::function<PortMap()>;

    struct Controls {
        PortListView& ComboPort;
        PaneView& FrameControls;
        TextView& TextBuffer;
    };

    // The list's entries: "Comm1".."Comm8" with the port numbers 1..8.
    static constexpr int kPortCount = 8;
    static QString entryText(int port) { return QStringLiteral("Comm%1").arg(port); }

    PortSelection(SerialControl& serial, Controls controls, Notice& notice, CurrentMap currentMap,
                  QObject* parent = nullptr);

    // Puts each entry's device in its tooltip.
    void refreshDevices();

    // Runs when the user picks an entry, never when the program changes the
    // selection, so a failed choice shows its message exactly once.
    void ComboPortClick();
    // Closes, sets the line up and opens; the first error ends it and is
    // given to the caller. A port on another machine opens without blocking:
    // the result is then pending, and the rest of the set-up and of the
    // choice runs when the control brings the outcome.
    OpenResult CommInitialise();
    void CommandIbuffCountClick();
    void TextBufferDblClick();

private:
    // The last steps of a choice once the port's outcome is known.
    void finishChoice(const OpenResult& result);
    void onOpenFinished(const OpenResult& result);
    void fail(const QString& detail);
    void onPortLost(const QString& reason);

    SerialControl& comm_;
    Controls c_;
    Notice& notice_;
    CurrentMap currentMap_;
    QString openDevice_;
};

} // namespace veltrane
