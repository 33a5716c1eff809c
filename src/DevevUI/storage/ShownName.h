#pragma once

#include <QString>

namespace devev {

// A sheet or folder name as the window shows it, in the drawer and wherever else a name is put
// into a text. Names come from the index, which any program may write, and from share links, so
// what is shown must be what the name holds: within the name limit, with the characters that draw
// nothing or steer the text's direction (controls, line breaks, format characters such as a
// right-to-left override or a zero-width space, and the other default ignorable characters) shown
// as "<U+XXXX>", except a joiner or selector that belongs to the characters it stands between or
// after (an emoji sequence, a flag, a Persian word). The stored name is left as written.
QString visibleName(const QString &name);

// The same as a bidirectional isolate (FSI ... PDI), as a drawer cell draws it: nothing in the
// name reorders what is drawn beside it, and nothing beside it reorders the name.
QString shownName(const QString &name);

// The isolated name between curly quotation marks, as a sentence names a sheet: “Budget”.
QString quotedName(const QString &name);

// A path or file name as a sentence shows it: isolated as a name is, its invisible characters
// shown the same way, but whole, however long.
QString shownPath(const QString &path);
// The shown path between curly quotation marks.
QString quotedPath(const QString &path);

} // namespace devev
