#pragma once

#include "core/view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <vector>

namespace veltrane {

class DataPanel;
class PictureBox;

// The window's controls as the console core sees them. Each adapter holds
// its widget, which the window owns and which outlives it.

class LabelText final : public TextView {
public:
    explicit LabelText(QLabel& label) : label_(label) {}
    QString text() const override { return label_.text(); }
    void setText(const QString& text) override { label_.setText(text); }

private:
    QLabel& label_;
};

// Captions that change with every record: the track's position, the bits'
// values. The records of one read are handled in one turn of the event loop,
// and of the captions a label gets in one turn only the last can be seen: a
// label takes the first of a turn at once, and of the others only the last,
// once the turn's events are handled. Until then the console reads back the
// caption it gave.
class TurnCaptions final : public QObject {
public:
    void set(QLabel& label, const QString& text);
    // The caption `label` is yet to take; null when none waits.
    const QString* waiting(const QLabel& label) const;

private:
    void endTurn();

    struct Turn {
        QPointer<QLabel> label;
        std::optional<QString> waiting;
    };
    // The labels given a caption in this turn.
    std::vector<Turn> turn_;
};

class LiveLabelText final : public TextView {
public:
    LiveLabelText(QLabel& label, TurnCaptions& captions) : label_(label), captions_(captions) {}
    QString text() const override;
    void setText(const QString& text) override { captions_.set(label_, text); }

private:
    QLabel& label_;
    TurnCaptions& captions_;
};

class BoxText final : public EntryView {
public:
    explicit BoxText(QLineEdit& box) : box_(box) {}
    QString text() const override { return box_.text(); }
    void setText(const QString& text) override { box_.setText(text); }
    void selectForCorrection() override;

private:
    QLineEdit& box_;
};

// A button's back colour is its palette's button colour, which a graphical
// button paints as its face. The colour is that of the active group: a
// button inside a disabled panel still has its normal colour.
class ButtonColour final : public ColourView {
public:
    explicit ButtonColour(QAbstractButton& button) : button_(button) {}
    QColor backColor() const override;
    void setBackColor(const QColor& colour) override;

private:
    QAbstractButton& button_;
};

class CheckBoxState final : public CheckView {
public:
    explicit CheckBoxState(QCheckBox& box) : box_(box) {}
    bool isChecked() const override { return box_.isChecked(); }

private:
    QCheckBox& box_;
};

class WidgetPane : public PaneView {
public:
    explicit WidgetPane(QWidget& widget) : widget_(widget) {}
    bool isVisible() const override { return !widget_.isHidden(); }
    void setVisible(bool visible) override { widget_.setVisible(visible); }
    void setEnabled(bool enabled) override { widget_.setEnabled(enabled); }

private:
    QWidget& widget_;
};

class PictureBoxView final : public PictureView {
public:
    explicit PictureBoxView(PictureBox& box);
    bool isVisible() const override;
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;
    void showCanvas(const Canvas& canvas) override;
    void showCanvasPart(const Canvas& canvas, CanvasArea area) override;

private:
    PictureBox& box_;
};

class DataPanelView final : public PanelView {
public:
    explicit DataPanelView(DataPanel& panel) : panel_(panel) {}
    void replace(const QString& text) override;
    void prepend(const QString& block) override;
    void clear() override;

private:
    DataPanel& panel_;
};

// The port list keeps each entry's port number as its item data.
class ComboPortView final : public PortListView {
public:
    explicit ComboPortView(QComboBox& list) : list_(list) {}
    int count() const override { return list_.count(); }
    int portAt(int index) const override { return list_.itemData(index).toInt(); }
    int currentIndex() const override { return list_.currentIndex(); }
    void setCurrentIndex(int index) override { list_.setCurrentIndex(index); }
    void setEnabled(bool enabled) override { list_.setEnabled(enabled); }
    void setToolTip(int index, const QString& text) override {
        list_.setItemData(index, text, Qt::ToolTipRole);
    }

private:
    QComboBox& list_;
};

} // namespace veltrane
