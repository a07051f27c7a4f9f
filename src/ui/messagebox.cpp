/*
 * Puts a notice up in an application-modal box that frees itself, reporting its dismissal through
 * a callback.
 */
#include "ui/messagebox.h"

#include <QMessageBox>

namespace veltrane {

void MessageBoxNotice::show(const QString& text, const QString& detail,
                            std::function<void()> dismissed) {
    auto* box =
        new QMessageBox(QMessageBox::Information, kNoticeTitle, text, QMessageBox::Ok, parent_);
    box->setInformativeText(detail);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // An empty function is allowed: SaveMenus passes nullptr when nothing follows the notice.
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] {
        if (dismissed)
            dismissed();
    });
    box->show();
}

} // namespace veltrane
