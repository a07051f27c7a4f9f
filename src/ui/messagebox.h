#pragma once

#include "core/view.h"

class QWidget;

namespace veltrane {

// The console's notice shown as a real QMessageBox over the window: modal,
// an information icon, one OK button. It does not wait inside the handler
// that shows it.
class MessageBoxNotice final : public Notice {
public:
    explicit MessageBoxNotice(QWidget* parent) : parent_(parent) {}
    void show(const QString& text, const QString& detail, std::function<void()> dismissed) override;

private:
    QWidget* parent_;
};

} // namespace veltrane
