// veltrane-cli: the board from scripts and pipelines. See --help.

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/porttext.h"
#include "cli/replayrun.h"
#include "cli/session.h"
#include "link/netcomm.h"
#include "link/serialcontrol.h"
#include "link/sessionrecorder.h"
#include "link/terminationsignals.h"
#include "wire/capture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

void say(const QString& message) {
    (void)writeAll(STDERR_FILENO, QStringLiteral("veltrane-cli: %1\n").arg(message).toLocal8Bit());
}

// The recording to replay; nothing, and why, when it cannot be read.
std::optional<capture::Capture> readRecording(const QString& path, QString& problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    const capture::ParseResult read =
        capture::parseCapture(std::string_view(text.constData(), std::size_t(text.size())));
    if (!read.ok()) {
        problem = QStringLiteral("%1:%2: %3")
                      .arg(path)
                      .arg(read.errorLine)
                      .arg(QString::fromStdString(read.error));
        return std::nullopt;
    }
    return read.capture;
}

// The serial control that opens `port`: NETComm over the console's port map
// for Comm1..Comm8, or over the device path or URL (rfc2217://, tcp://) as
// given. A port on another machine has `openTimeoutMs` to open.
std::unique_ptr<SerialControl> serialControlFor(const PortName& port, int openTimeoutMs) {
    std::unique_ptr<NETComm> comm;
    if (port.kind == PortName::Kind::Comm) {
        comm = std::make_unique<NETComm>();
        comm->setCommport(port.comm);
    } else {
        // A device path, or a URL that NETComm opens over the network.
        const QString device = port.text;
        comm = std::make_unique<NETComm>([device](int) { return std::optional<QString>(device); });
    }
    comm->setOpenTimeout(openTimeoutMs);
    return comm;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));

    // The link's own warnings say again what the program says on standard
    // error in one line; QT_LOGGING_RULES still turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("veltrane.link.warning=false"));

    const Parsed parsed =
        parseArguments(QCoreApplication::arguments(), qEnvironmentVariable("VELTRANE_PORT"));
    switch (parsed.outcome) {
    case Parsed::Outcome::Help:
        return writeAll(STDOUT_FILENO, helpText().toLocal8Bit()) == WriteResult::Ok
                   ? status::kDone
                   : status::kOutputFailed;
    case Parsed::Outcome::Version:
        return writeAll(STDOUT_FILENO, QByteArray("veltrane-cli " VELTRANE_VERSION "\n")) ==
                       WriteResult::Ok
                   ? status::kDone
                   : status::kOutputFailed;
    case Parsed::Outcome::Usage:
        say(parsed.message);
        return status::kUsage;
    case Parsed::Outcome::Run:
        break;
    }

    const Invocation& inv = parsed.invocation;
    if (inv.command == Command::Ports) {
        const WriteResult written = writeAll(
            STDOUT_FILENO,
            portsText(PortMap(), [](const QString& device) { return QFileInfo::exists(device); }));
        return written == WriteResult::Failed ? status::kOutputFailed : status::kDone;
    }

    std::optional<capture::Capture> recording;
    if (inv.command == Command::Replay) {
        QString problem;
        recording = readRecording(inv.recording, problem);
        if (!recording) {
            say(problem);
            return status::kRecordingUnreadable;
        }
        if (!recording->complete())
            say(QStringLiteral("%1 was cut short (it has no end line): replaying what it holds")
                    .arg(inv.recording));
    }

    const std::unique_ptr<SerialControl> comm = serialControlFor(*inv.port, inv.timeoutMs);
    // Started before the port opens, so that the open is recorded too.
    std::optional<SessionRecorder> recorder;
    bool recordFailed = false;
    if (!inv.record.isEmpty()) {
        recorder.emplace(*comm, QStringLiteral("veltrane-cli"), QStringLiteral(VELTRANE_VERSION));
        const PortName port = *inv.port;
        recorder->setEntryName([port] {
            return port.kind == PortName::Kind::Comm ? QStringLiteral("Comm%1").arg(port.comm)
                                                     : QStringLiteral("-");
        });
        if (const std::optional<QString> reason = recorder->start(inv.record)) {
            say(QStringLiteral("cannot record to %1: %2").arg(inv.record, *reason));
            return status::kOutputFailed;
        }
        QObject::connect(&*recorder, &SessionRecorder::failed,
                         [&recordFailed](const QString& path, const QString& reason) {
                             say(QStringLiteral("cannot record to %1: %2").arg(path, reason));
                             recordFailed = true;
                         });
    }
    // The recording is complete before the program ends, whatever ended it;
    // a run that went well but could not be recorded whole did not go well.
    const auto end = [&](int code) {
        if (recorder)
            recorder->stop();
        QCoreApplication::exit(code == status::kDone && recordFailed ? status::kOutputFailed
                                                                     : code);
    };

    // A reader that has gone shows as EPIPE on the write, which stops the
    // board's mode as an interrupt does.
    ::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<QObject> run;
    if (recording) {
        auto replay = std::make_unique<ReplayRun>(
            *recording, ReplayRun::Settings{*inv.port, inv.timeoutMs, inv.speed, inv.compare},
            *comm, STDOUT_FILENO, STDERR_FILENO);
        QObject::connect(replay.get(), &ReplayRun::finished, &app, end, Qt::QueuedConnection);
        onTerminationSignal(replay.get(), [r = replay.get()] { r->interrupt(); });
        QTimer::singleShot(0, replay.get(), &ReplayRun::start);
        run = std::move(replay);
    } else {
        auto session = std::make_unique<Session>(inv, *comm, STDOUT_FILENO, STDERR_FILENO);
        QObject::connect(session.get(), &Session::finished, &app, end, Qt::QueuedConnection);
        onTerminationSignal(session.get(), [s = session.get()] { s->interrupt(); });
        // From inside the event loop, so that a run that ends at once still
        // reaches exec()'s end with its status.
        QTimer::singleShot(0, session.get(), &Session::start);
        run = std::move(session);
    }
    return QCoreApplication::exec();
}
