// veltrane-cli: the board from scripts and pipelines. See --help.

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/porttext.h"
#include "cli/session.h"
#include "link/serialcontrol.h"
#include "link/terminationsignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

void say(const QString& message) {
    (void)writeAll(STDERR_FILENO, QStringLiteral("veltrane-cli: %1\n").arg(message).toLocal8Bit());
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

    const std::unique_ptr<SerialControl> comm = serialControlFor(*inv.port, inv.timeoutMs);
    Session session(inv, *comm, STDOUT_FILENO, STDERR_FILENO);
    QObject::connect(&session, &Session::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    // A reader that has gone shows as EPIPE on the write, which stops the
    // board's mode as an interrupt does.
    ::signal(SIGPIPE, SIG_IGN);
    onTerminationSignal(&session, [&session] { session.interrupt(); });
    // From inside the event loop, so that a run that ends at once still
    // reaches exec()'s end with its status.
    QTimer::singleShot(0, &session, &Session::start);
    return QCoreApplication::exec();
}
