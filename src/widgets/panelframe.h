#pragma once

#include <QGroupBox>
#include <QImage>
#include <QStyleOptionGroupBox>

namespace veltrane {

// A group box around labels that change with every record (the bit panels).
// Each change has Qt paint the box again beneath the label, and a style draws
// the whole frame and lays out the title for it, however small the label.
// This one keeps a picture of its look, over the background Qt would paint
// beneath it, and paints the parts asked for from that picture: the same
// pixels, and nothing beneath it is painted. When anything its look depends
// on has changed, it paints as a plain group box once and draws the picture
// afresh; over a background that is not one opaque colour it always paints
// as a plain group box does.
class PanelFrame : public QGroupBox {
    Q_OBJECT

public:
    explicit PanelFrame(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawLook();
    bool backgroundIsOneColour() const;
    // Whether the picture shows the box as `option` describes it now.
    bool lookIsCurrent(const QStyleOptionGroupBox& option) const;

    bool drawingLook_ = false;
    bool lookAsked_ = false;
    QImage look_;
    QStyleOptionGroupBox drawn_;
    QFont drawnFont_;
};

} // namespace veltrane
