// The captions that change with every record: a label takes the first
// caption of a turn of the event loop at once and the last once the turn is
// over, and the console reads back what it gave all along.
#include "ui/views.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace veltrane {
namespace {

TEST(TurnCaptions, ALabelTakesTheFirstCaptionOfATurnAtOnceAndTheLastAfterIt) {
    QLabel position(QStringLiteral("X = 000000"));
    QLabel bit(QStringLiteral("0"));
    TurnCaptions captions;
    LiveLabelText positionView(position, captions);
    LiveLabelText bitView(bit, captions);

    positionView.setText(QStringLiteral("X = 000001"));
    EXPECT_EQ(position.text(), "X = 000001") << "a lone change shows at once";
    positionView.setText(QStringLiteral("X = 000002"));
    positionView.setText(QStringLiteral("X = 000003"));
    EXPECT_EQ(position.text(), "X = 000001") << "the rest of the turn waits";
    EXPECT_EQ(positionView.text(), "X = 000003") << "read back as given";
    bitView.setText(QStringLiteral("1"));
    EXPECT_EQ(bit.text(), "1") << "another label's first of the turn";
    EXPECT_EQ(bitView.text(), "1");

    QCoreApplication::processEvents();
    EXPECT_EQ(position.text(), "X = 000003");
    EXPECT_EQ(bit.text(), "1");

    // A new turn starts afresh; a caption that comes back within it to
    // what the label shows leaves it showing that.
    positionView.setText(QStringLiteral("X = 000004"));
    EXPECT_EQ(position.text(), "X = 000004");
    positionView.setText(QStringLiteral("X = 000005"));
    positionView.setText(QStringLiteral("X = 000004"));
    EXPECT_EQ(positionView.text(), "X = 000004");
    QCoreApplication::processEvents();
    EXPECT_EQ(position.text(), "X = 000004");
    EXPECT_EQ(positionView.text(), "X = 000004");
}

TEST(TurnCaptions, ALabelGoneBeforeTheTurnEndsIsLeftAlone) {
    TurnCaptions captions;
    auto label = std::make_unique<QLabel>();
    LiveLabelText view(*label, captions);
    view.setText(QStringLiteral("1"));
    view.setText(QStringLiteral("0"));
    label.reset();
    QCoreApplication::processEvents();

    // The captions go on for the labels there are.
    QLabel other;
    LiveLabelText otherView(other, captions);
    otherView.setText(QStringLiteral("1"));
    otherView.setText(QStringLiteral("0"));
    QCoreApplication::processEvents();
    EXPECT_EQ(other.text(), "0");
}

} // namespace
} // namespace veltrane
