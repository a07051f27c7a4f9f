#pragma once

// Reaching the window's controls by name, as a user would find them on the
// screen. Header-only: used by tests that link the window.

#include "core/console.h"
#include "link/memorycomm.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace veltrane::test {

class WindowProbe {
public:
    template <typename W = QWidget> W* control(const QString& name) const {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // The caption of a label, the text of a box or of the data panel.
    QString text(const QString& name) const {
        if (auto* label = window->findChild<QLabel*>(name))
            return label->text();
        if (auto* box = window->findChild<QLineEdit*>(name))
            return box->text();
        return control<DataPanel>(name)->text();
    }
    void setText(const QString& name, const QString& text) {
        control<QLineEdit>(name)->setText(text);
    }
    void click(const QString& name) {
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    }
    Console& console() { return window->console(); }

    std::unique_ptr<Veltrane> window;
};

// The real window over the in-memory serial line.
class MemoryWindow : public WindowProbe {
public:
    MemoryWindow() {
        auto line = std::make_unique<MemoryComm>();
        comm = line.get();
        window = std::make_unique<Veltrane>(std::move(line));
    }

    MemoryComm* comm = nullptr;
};

} // namespace veltrane::test
