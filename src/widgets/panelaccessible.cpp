/*
 * Presents a DataPanel to assistive technology as one read-only text. Qt asks the installed
 * factory for an adapter, which keeps no copy of the text or selection but reads both from the
 * panel's PanelText when asked. Callers count characters from the start of the text while the
 * panel works in lines and columns, so offsets go in through positionAt() and come out through
 * offset().
 */
#include "widgets/panelaccessible.h"

#include "widgets/datapanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace veltrane {

namespace {

class PanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(DataPanel* panel)
        : QAccessibleWidget(panel, QAccessible::EditableText) {}

    // The cast matters: the text interface is the second base, at another address than the first,
    // and the caller takes the void* for exactly that type.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The role given at construction is editable text; these flags take the editing back.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return content().text();
        return QAccessibleWidget::text(t);
    }

    // Selection: the panel has one, or none.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !content().hasSelection())
            return;
        // The places come in text order, so start stays at or before end even when the cursor is
        // above the anchor.
        const auto [from, to] = content().selection();
        *start = offset(from);
        *end = offset(to);
    }
    int selectionCount() const override { return content().hasSelection() ? 1 : 0; }
    // With one selection at most, adding one replaces what was selected.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            panel().select(content().cursor(), content().cursor());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            panel().select(content().positionAt(start), content().positionAt(end));
    }

    // The panel shows no caret: the cursor is the selection's moving end.
    int cursorPosition() const override { return offset(content().cursor()); }
    void setCursorPosition(int position) override {
        const TextPosition at = content().positionAt(position);
        panel().select(at, at);
    }

    QString text(int start, int end) const override {
        const PanelText& text = content();
        return text.textBetween(text.positionAt(start), text.positionAt(end));
    }
    int characterCount() const override { return int(content().characterCount()); }

    QRect characterRect(int offset) const override {
        const QRect rect = panel().characterRect(content().positionAt(offset));
        if (rect.isNull())
            return rect;
        return rect.translated(panel().viewport()->mapToGlobal(QPoint(0, 0)));
    }
    // Takes a screen point; one outside the viewport gives -1 before the panel is asked for a
    // place.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint at = panel().viewport()->mapFromGlobal(point);
        if (!panel().viewport()->rect().contains(at))
            return -1;
        return offset(panel().positionAt(at));
    }
    void scrollToSubstring(int start, int) override {
        // The view moves as little as it takes to show the line.
        const int line = content().positionAt(start).line;
        QScrollBar* bar = panel().verticalScrollBar();
        if (line < panel().topLine())
            bar->setValue(line);
        else if (line >= panel().topLine() + bar->pageStep())
            bar->setValue(line - bar->pageStep() + 1);
    }
    QString attributes(int offset, int* start, int* end) const override {
        // One look for all the text.
        *start = offset;
        *end = offset;
        return {};
    }

private:
    DataPanel& panel() const { return *static_cast<DataPanel*>(widget()); }
    const PanelText& content() const { return panel().content(); }
    int offset(TextPosition at) const { return int(content().offsetOf(at)); }
};

// Null tells Qt to go on looking for another factory; the class name is checked first because the
// cast itself checks nothing.
QAccessibleInterface* makePanelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(DataPanel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new PanelAccessible(static_cast<DataPanel*>(object));
    return nullptr;
}

} // namespace

void installPanelAccessible() {
    // A static local is initialised once, so further calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(makePanelAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace veltrane
