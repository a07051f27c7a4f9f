#pragma once

#include <QComboBox>

namespace veltrane {

// The port list: the user can only pick an entry, never type. It says when
// its list is about to open, so the entries' tooltips can be refreshed.
class PortList : public QComboBox {
    Q_OBJECT

public:
    explicit PortList(QWidget* parent = nullptr);
    void showPopup() override;

signals:
    void aboutToShowPopup();
};

} // namespace veltrane
