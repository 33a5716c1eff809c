#pragma once

class QLineEdit;

namespace devev {

// Gives a line edit its clear button when it first takes the focus, which is before anything can
// be typed into it (the button shows only over text). The button's icon is looked up in the
// desktop's icon theme and decoded by the image plug-ins, which would cost every launch several
// milliseconds for a field that may never be used.
void enableClearButtonOnFocus(QLineEdit &field);

} // namespace devev
