#pragma once

#include <QTextEdit>

namespace devev {

// Read-only, selectable styled text of one Help section, on the panel's own background; it can
// tell the height its text needs at its width.
class HelpTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit HelpTextView(const QRect &frame, QWidget *parent = nullptr);

    // The document becomes the view's; the view takes ownership.
    void setHelpText(QTextDocument *document);

    // The height the text needs at the view's current width, rounded up to a whole pixel.
    int fittedHeight() const;
};

} // namespace devev
