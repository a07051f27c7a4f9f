#pragma once

// Recordings of sessions as the tests read them back, and a disk that fills
// up. Header-only.

#include "wire/capture.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace veltrane::test {

// The recording in `path`; an empty one, and a failure of the test, when
// it does not read.
inline capture::Capture readCapture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray text = file.readAll();
    const capture::ParseResult read =
        capture::parseCapture(std::string_view(text.constData(), std::size_t(text.size())));
    if (!read.ok()) {
        ADD_FAILURE() << path.toStdString() << ":" << read.errorLine << ": " << read.error;
        return {};
    }
    return *read.capture;
}

// While it lives, no file of this process grows past `bytes`: a write past
// that fails with "File too large", as a full disk makes writes fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        // The signal a write past the limit raises would end the process.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before_;
        small.rlim_cur = rlim_t(bytes);
        set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return set_; }

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace veltrane::test
