/*
 * Signals first, then opens the popup, so directly connected slots finish before.
 */
#include "widgets/portlist.h"

namespace veltrane {

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void PortList::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

} // namespace veltrane
