#include "datapanel.h"

#include "lineend.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace veltrane {

namespace {

LineEnd endOf(const QTextBlock& block) {
    return lineEndFromState(block.userState());
}

void setEnd(QTextBlock block, LineEnd end) {
    block.setUserState(static_cast<int>(end));
}

} // namespace

DataPanel::DataPanel(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's documents are its own, so that a replaced one is not freed
    // inside setDocument() but handed to the disposer.
    setDocument(newDocument());
}

DataPanel::~DataPanel() = default;

QTextDocument* DataPanel::newDocument() {
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    // No undo: the panel is read-only, and an undo stack would keep every
    // line ever shown.
    doc->setUndoRedoEnabled(false);
    if (const QTextDocument* old = document()) {
        doc->setDefaultFont(old->defaultFont());
        doc->setDefaultTextOption(old->defaultTextOption());
        doc->setDocumentMargin(old->documentMargin());
    }
    return doc;
}

void DataPanel::replace(const QString& text) {
    // A report replacing a report, as in continuous scanning: emptying a
    // small document in place costs less than showing a new one.
    if (document()->blockCount() <= kReplaceInPlaceLines) {
        QTextDocument* doc = document();
        QTextCursor all(doc);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        setEnd(doc->firstBlock(), LineEnd::None);
        insertAtStart(doc, text);
        verticalScrollBar()->setValue(0);
        return;
    }
    QTextDocument* doc = newDocument();
    insertAtStart(doc, text);
    QTextDocument* old = document();
    old->setParent(nullptr);
    setDocument(doc);
    disposer_.dispose(old);
}

void DataPanel::clear() {
    replace(QString());
}

void DataPanel::prepend(const QString& block) {
    if (block.isEmpty())
        return;
    QTextDocument* doc = document();
    QScrollBar* bar = verticalScrollBar();
    const bool atTop = bar->value() == 0;
    const QTextBlock top = firstVisibleBlock();
    const int topNumber = top.blockNumber();
    const int lineInTop = bar->value() - top.firstLineNumber();
    const int blocksBefore = doc->blockCount();

    insertAtStart(doc, block);
    const int added = doc->blockCount() - blocksBefore;
    dropOldest();

    // The view keeps the number of its top line, which now belongs to a newer
    // line; move it down by the lines put in front, unless it shows the top.
    if (atTop || added == 0)
        return;
    const QTextBlock same = doc->findBlockByNumber(topNumber + added);
    bar->setValue(same.isValid() ? same.firstLineNumber() + lineInTop : bar->maximum());
}

void DataPanel::insertAtStart(QTextDocument* doc, const QString& text) {
    if (text.isEmpty())
        return;
    QTextCursor cursor(doc);
    // One edit block: the widget hears of one change at the start, and lays
    // out only what was put there.
    cursor.beginEditBlock();
    const LineEnd firstEnd = endOf(doc->firstBlock());
    for (const LineSpan& span : splitLines(text)) {
        if (span.length > 0)
            cursor.insertText(text.mid(span.start, span.length));
        if (span.end == LineEnd::None)
            break;
        cursor.insertBlock();
        setEnd(cursor.block().previous(), span.end);
    }
    // The text's last line runs into the panel's first, which keeps its end.
    setEnd(cursor.block(), firstEnd);
    cursor.endEditBlock();
}

void DataPanel::dropOldest() {
    const int excess = lineCount() - kMaxLines;
    if (excess <= 0)
        return;
    // A separate edit from the insertion at the start: one change spanning
    // both ends would make the widget re-check every line in between.
    QTextDocument* doc = document();
    const QTextBlock firstDropped = doc->findBlockByNumber(kMaxLines);
    QTextCursor cut(doc);
    cut.setPosition(firstDropped.position());
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    // What is left ends with the line end of the last line kept, then the
    // empty last block, which ends with nothing.
    setEnd(doc->lastBlock(), LineEnd::None);
}

int DataPanel::lineCount() const {
    const QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    return doc->blockCount() - (last.length() <= 1 ? 1 : 0);
}

QString DataPanel::text() const {
    return exactText(0, document()->characterCount() - 1);
}

QString DataPanel::exactText(int from, int to) const {
    QString out;
    if (from >= to)
        return out;
    out.reserve(to - from);
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const int start = block.position();
        if (start >= to)
            break;
        const QString body = block.text();
        const int bodyEnd = start + int(body.size());
        const int cutFrom = std::max(from, start) - start;
        const int cutTo = std::min(to, bodyEnd) - start;
        out += QStringView(body).mid(cutFrom, cutTo - cutFrom);
        // The block's line end sits at bodyEnd; it is in when the range
        // passes it. A line that was put in without going through the panel
        // (setPlainText) ends as the widget shows it, with a line feed.
        if (to > bodyEnd) {
            const LineEnd end = endOf(block);
            out += lineEndText(end == LineEnd::None ? LineEnd::Lf : end);
        }
    }
    return out;
}

QMimeData* DataPanel::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(exactText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void DataPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

} // namespace veltrane
