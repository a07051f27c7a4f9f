#include "core/portselection.h"

#include "link/portmessages.h"
#include "wire/line.h"

#include <QFileInfo>

namespace veltrane {

PortSelection::PortSelection(SerialControl& serial, Controls controls, Notice& notice,
                             CurrentMap currentMap, QObject* parent)
    : QObject(parent), comm_(serial), c_(controls), notice_(notice),
      currentMap_(std::move(currentMap)) {
    connect(&comm_, &SerialControl::portLost, this, &PortSelection::onPortLost);
    connect(&comm_, &SerialControl::openFinished, this, &PortSelection::onOpenFinished);
}

void PortSelection::refreshDevices() {
    const PortMap map = currentMap_();
    for (int i = 0; i < c_.ComboPort.count(); ++i) {
        const std::optional<QString> device = map.device(c_.ComboPort.portAt(i));
        c_.ComboPort.setToolTip(i, device ? *device : QStringLiteral("no device present"));
    }
}

void PortSelection::ComboPortClick() {
    if (comm_.isopen() || comm_.openPending())
        comm_.setIsopen(false);

    const int index = c_.ComboPort.currentIndex();
    const int port = index < 0 ? 0 : c_.ComboPort.portAt(index);
    if (index < 0 || !comm_.setCommport(port)) {
        fail(QStringLiteral("No port was chosen."));
        return;
    }

    const OpenResult result = CommInitialise();
    if (result.pending) {
        // A port on another machine: the list waits, disabled, for the
        // outcome; nothing is sent meanwhile, since the port is not open.
        c_.ComboPort.setEnabled(false);
        return;
    }
    finishChoice(result);
}

void PortSelection::finishChoice(const OpenResult& result) {
    if (!result.ok()) {
        const QString group =
            result.device.isEmpty() ? QString() : QFileInfo(result.device).group();
        fail(portFailureDetail(comm_.commport(), result, group));
        return;
    }
    c_.ComboPort.setEnabled(false);
    c_.FrameControls.setEnabled(true);
}

void PortSelection::onOpenFinished(const OpenResult& result) {
    if (result.ok()) {
        // The rest of the set-up, as for a port that opened at once.
        openDevice_ = result.device;
        comm_.setInputlength(0);
        comm_.setOncommreceivethreshold(0);
    }
    finishChoice(result);
}

OpenResult PortSelection::CommInitialise() {
    if (comm_.isopen())
        comm_.setIsopen(false);
    comm_.setBuffersize(line::kBufferSize);
    const QString settings =
        QString::fromLatin1(line::kSettings.data(), qsizetype(line::kSettings.size()));
    if (!comm_.setSettings(settings))
        return {OpenFailure::BadSettings,
                {},
                QStringLiteral("Invalid line settings \"%1\"").arg(settings)};
    if (!comm_.isopen()) {
        const OpenResult result = comm_.setIsopen(true);
        if (!result.ok() || result.pending)
            return result;
        openDevice_ = result.device;
    }
    comm_.setInputlength(0);
    comm_.setOncommreceivethreshold(0);
    return {OpenFailure::None, openDevice_, {}};
}

void PortSelection::fail(const QString& detail) {
    // The program's own change of the selection raises no choice, so this
    // path closes the port and shows the message itself, once.
    c_.ComboPort.setCurrentIndex(-1);
    if (comm_.isopen() || comm_.openPending())
        comm_.setIsopen(false);
    notice_.show(kPortNotAvailable, detail, [this] {
        c_.ComboPort.setEnabled(true);
        c_.FrameControls.setEnabled(true);
    });
}

void PortSelection::onPortLost(const QString& reason) {
    // The control has closed the port, so every later operation sends
    // nothing; the user may choose again once the message is read.
    fail(portLostDetail(comm_.commport(), openDevice_, reason));
}

void PortSelection::CommandIbuffCountClick() {
    c_.TextBuffer.setText(QString::number(static_cast<qint16>(comm_.inputcount())));
}

void PortSelection::TextBufferDblClick() {
    c_.TextBuffer.setText(QString());
    comm_.setInputcount(0);
}

} // namespace veltrane
