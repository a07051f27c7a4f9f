// The data panel of the real console on a real X server while the simulated
// board sends its encoder lines at its own pace (a line every 50 ms), after
// a fresh start and after a scan report: its scroll bar's handle is at every
// poll that of a read-only text box of the same size, font and text, and
// paging and going to the end land where they land in that text box.
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"
#include "tests/window/widgets/paneltexts.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

using namespace veltrane;
using namespace veltrane::test;

TEST(PanelWhileTheBoardStreams, PagesAndShowsItsHandleAsAReadOnlyTextBoxDoes) {
    struct Start {
        const char* name;
        bool scanFirst;
    };
    for (const Start& start : {Start{"a fresh start", false}, Start{"a scan report", true}}) {
        SCOPED_TRACE(start.name);
        BoardSim board({"--seed", "7"});
        ASSERT_FALSE(board.device().isEmpty());
        ConsoleWindow console{{board.device()}};
        ASSERT_TRUE(console.choose(0));
        auto* panel = console.control<DataPanel>("TextData");
        QPlainTextEdit box;
        likeThePanel(box);
        box.setFont(panel->font());
        box.resize(panel->size());
        box.move(700, 0); // beside the window
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        if (start.scanFirst) {
            console.click("CommandSingleScan");
            ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("Product_ID"); }));
        }

        // 100 lines at the board's pace; the handle is compared whenever the
        // text has changed.
        console.click("CommandEcodeOn");
        QString shown = panel->text();
        int polls = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                if (panel->text() != shown) {
                    shown = panel->text();
                    ++polls;
                    box.setPlainText(asInATextBox(shown));
                    QCoreApplication::processEvents();
                    EXPECT_EQ(panel->verticalScrollBar()->maximum(),
                              box.verticalScrollBar()->maximum())
                        << "at " << panel->lineCount() << " lines";
                    EXPECT_EQ(partOf(*panel->verticalScrollBar(), QStyle::SC_ScrollBarSlider),
                              partOf(*box.verticalScrollBar(), QStyle::SC_ScrollBarSlider))
                        << "at " << panel->lineCount() << " lines";
                }
                return panel->text().count("ENC ") >= 100;
            },
            20000));
        console.click("CommandEcodeOff");
        settle(100);
        EXPECT_GT(polls, 20) << "lines came a few at a time";
        box.setPlainText(asInATextBox(panel->text()));
        QCoreApplication::processEvents();

        // Page Down moves by a whole page: the lines that fill the view.
        QScrollBar* bar = panel->verticalScrollBar();
        ASSERT_EQ(bar->value(), 0) << "the view stayed at the top";
        QTest::keyClick(panel, Qt::Key_PageDown);
        QTest::keyClick(&box, Qt::Key_PageDown);
        EXPECT_GE(bar->pageStep(), 15);
        EXPECT_EQ(bar->pageStep(), box.verticalScrollBar()->pageStep());
        EXPECT_EQ(bar->value(), bar->pageStep());
        EXPECT_EQ(panel->line(panel->topLine()),
                  box.document()->findBlockByNumber(box.verticalScrollBar()->value()).text());

        // Ctrl+End shows the oldest lines filling the view, as End does in
        // the text box.
        QTest::keyClick(panel, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_End);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), box.verticalScrollBar()->value());
        EXPECT_EQ(panel->topLine(), panel->lineCount() - bar->pageStep());
        EXPECT_EQ(onScreen(*panel->viewport()), onScreen(*box.viewport()));
        console.window->close();
    }
}
