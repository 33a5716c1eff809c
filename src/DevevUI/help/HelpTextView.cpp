/*
 * Shows styled text with no background, margin or scroll bars of its own, so that its height is
 * the text's alone and scrolling is left to whatever holds it. The text has to be set before it is
 * measured.
 */
#include "help/HelpTextView.h"

#include "theme/Theme.h"

#include <cmath>

#include <QTextDocument>

namespace devev {

HelpTextView::HelpTextView(const QRect &frame, QWidget *parent)
    : QTextEdit(parent)
{
    setGeometry(frame);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Theme::selection());
    colours.setColor(QPalette::HighlightedText, Theme::text());
    setPalette(colours);
    document()->setDocumentMargin(0);
}

void HelpTextView::setHelpText(QTextDocument *document)
{
    document->setParent(this);
    // The zero margin set in the constructor belonged to the previous document, so the new one
    // needs it too.
    document->setDocumentMargin(0);
    setDocument(document);
}

int HelpTextView::fittedHeight() const
{
    QTextDocument *text = document();
    if (!text)
        return 0;
    // The height depends on where lines wrap, so the layout gets the view's width first.
    text->setTextWidth(width());
    return int(std::ceil(text->size().height()));
}

} // namespace devev
