#pragma once

#include <QString>

namespace devev {

// A sheet or folder name as the drawer shows it. Names come from the index, which any program may
// write, so what is shown must be what the name holds: within the name limit, with the characters
// that draw nothing or steer the text's direction (controls, line breaks, format characters such
// as a right-to-left override or a zero-width space, and the other default ignorable characters)
// shown as "<U+XXXX>", except a joiner or selector that belongs to the characters it stands
// between or after (an emoji sequence, a flag, a Persian word). The stored name is left as written.
QString visibleName(const QString &name);

// The same as a bidirectional isolate (FSI ... PDI), as a cell draws it: nothing in the name
// reorders what is drawn beside it.
QString shownName(const QString &name);

} // namespace devev
