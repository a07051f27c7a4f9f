/*
 * Exercises handing text documents to a disposer that frees small ones at once and large ones in
 * slices, by explicit steps, from the event loop or on its own destruction. The tests watch
 * through QPointer, which turns null when the document dies, and delete nothing themselves.
 */
#include "documentdisposer.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace veltrane {
namespace {

// The caller gets an unparented document; the final newline opens an empty block, so 15 lines give
// 16 blocks.
QTextDocument* documentOf(int lines) {
    auto* doc = new QTextDocument;
    QTextCursor cursor(doc);
    for (int i = 0; i < lines; ++i)
        cursor.insertText(QStringLiteral("line %1\n").arg(i));
    return doc;
}

TEST(DocumentDisposer, FreesABigDocumentOneSliceAtATime) {
    DocumentDisposer disposer;
    QPointer<QTextDocument> doc = documentOf(2000);
    disposer.dispose(doc);
    ASSERT_FALSE(doc.isNull()) << "a big document is not freed at once";
    EXPECT_FALSE(disposer.idle());

    int steps = 0;
    int blocks = doc->blockCount();
    while (!doc.isNull()) {
        disposer.step();
        ++steps;
        // The last step destroys the document, so its block count can be read only while the
        // pointer is set.
        if (!doc.isNull()) {
            EXPECT_LT(doc->blockCount(), blocks);
            EXPECT_GE(doc->blockCount(), blocks - DocumentDisposer::kSliceLines);
            blocks = doc->blockCount();
        }
        // Ends the test if steps stop making progress, since the EXPECT checks above would let the
        // loop run forever.
        ASSERT_LT(steps, 100);
    }
    EXPECT_GE(steps, 2000 / DocumentDisposer::kSliceLines);
    EXPECT_TRUE(disposer.idle());
    EXPECT_FALSE(disposer.step());
}

TEST(DocumentDisposer, SmallDocumentIsFreedAtOnce) {
    DocumentDisposer disposer;
    QPointer<QTextDocument> doc = documentOf(15);
    disposer.dispose(doc);
    EXPECT_TRUE(doc.isNull());
    EXPECT_TRUE(disposer.idle());
}

TEST(DocumentDisposer, EventLoopFreesEveryDocumentInTurn) {
    DocumentDisposer disposer;
    QPointer<QTextDocument> first = documentOf(3000);
    QPointer<QTextDocument> second = documentOf(1000);
    disposer.dispose(first);
    disposer.dispose(second);
    // Nothing here calls step(), so the disposer must advance by itself during the wait.
    EXPECT_TRUE(test::waitFor([&] { return first.isNull() && second.isNull(); }));
    EXPECT_TRUE(disposer.idle());
}

TEST(DocumentDisposer, WhatIsPendingGoesWithTheDisposer) {
    auto disposer = std::make_unique<DocumentDisposer>();
    QPointer<QTextDocument> doc = documentOf(1000);
    disposer->dispose(doc);
    disposer.reset();
    EXPECT_TRUE(doc.isNull());
}

} // namespace
} // namespace veltrane
