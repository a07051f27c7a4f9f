#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace veltrane {

// The console's message box: modal, titled "Attention!", an information
// icon and one OK button. It does not wait inside the handler that shows
// it; `dismissed` runs once the user has closed it.
class Attention {
public:
    virtual ~Attention() = default;
    virtual void show(const QString& text, const QString& detail,
                      std::function<void()> dismissed) = 0;
};

// Shows the box over `parent` as a real QMessageBox.
class MessageBoxAttention final : public Attention {
public:
    explicit MessageBoxAttention(QWidget* parent) : parent_(parent) {}
    void show(const QString& text, const QString& detail, std::function<void()> dismissed) override;

private:
    QWidget* parent_;
};

inline const QString kAttentionTitle = QStringLiteral("Attention!");

} // namespace veltrane
