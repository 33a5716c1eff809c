/*
 * Turns key equivalents written with modifier glyphs into Qt key sequences and into the words a
 * Linux user reads. parse() strips the leading glyphs, has keyOf() identify the single key left
 * over and maps the glyphs to Qt modifiers; sequence() and name() both build on its result, so a
 * bound key and its printed name come from the same mapping. linuxText() scans running text and
 * chooses, for each run of glyphs, between a click name, a key name and plain modifier words. The
 * functions keep no state between calls.
 */
#include "commands/KeyEquivalent.h"

#include <optional>

namespace devev::keys {
namespace {

constexpr char16_t commandGlyph = u'⌘';
constexpr char16_t optionGlyph = u'⌥';
constexpr char16_t shiftGlyph = u'⇧';
constexpr char16_t controlGlyph = u'⌃';

bool isModifierGlyph(QChar c)
{
    const char16_t u = c.unicode();
    return u == commandGlyph || u == optionGlyph || u == shiftGlyph || u == controlGlyph;
}

struct Parsed
{
    Qt::KeyboardModifiers modifiers;
    Qt::Key key = Qt::Key_unknown;
    QString keyText; // the key as its name is written ("N", "Up", "?")
};

// Accepts exactly one UTF-16 code unit; an empty view or two characters give nullopt. The text
// returned with the key is what name() prints after the modifiers, so an arrow comes back as a
// word and a letter as a capital.
std::optional<std::pair<Qt::Key, QString>> keyOf(QStringView key)
{
    if (key.size() != 1) {
        return std::nullopt;
    }
    switch (key.front().unicode()) {
    case u'↑':
    case 0xF700:
        return std::pair{Qt::Key_Up, QStringLiteral("Up")};
    case u'↓':
    case 0xF701:
        return std::pair{Qt::Key_Down, QStringLiteral("Down")};
    case u'←':
    case 0xF702:
        return std::pair{Qt::Key_Left, QStringLiteral("Left")};
    case u'→':
    case 0xF703:
        return std::pair{Qt::Key_Right, QStringLiteral("Right")};
    case u'⌫':
        return std::pair{Qt::Key_Backspace, QStringLiteral("Backspace")};
    case u'⎋':
        return std::pair{Qt::Key_Escape, QStringLiteral("Esc")};
    case u'↩':
        return std::pair{Qt::Key_Return, QStringLiteral("Return")};
    case u'−': // the minus sign, as texts write "⌘−"
        return std::pair{Qt::Key_Minus, QStringLiteral("-")};
    default:
        break;
    }
    const QChar c = key.front();
    // Space (0x20), control characters and anything beyond ASCII stop here, which is what makes
    // the cast below valid: 'n' becomes 'N', 0x4E, and that is Qt::Key_N.
    if (c.unicode() < 0x21 || c.unicode() > 0x7E) {
        return std::nullopt;
    }
    // Qt's key codes for printable ASCII are the upper-case character codes.
    return std::pair{static_cast<Qt::Key>(c.toUpper().unicode()), QString(c.toUpper())};
}

// Glyphs may come in any order, and a repeated one counts once. What follows them must be a single
// key, so "⌘" alone and "⌘NN" both fail, while a bare "N" parses with no modifiers.
std::optional<Parsed> parse(QStringView equivalent)
{
    bool command = false, option = false, shift = false, control = false;
    qsizetype i = 0;
    for (; i < equivalent.size() && isModifierGlyph(equivalent[i]); ++i) {
        switch (equivalent[i].unicode()) {
        case commandGlyph:
            command = true;
            break;
        case optionGlyph:
            option = true;
            break;
        case shiftGlyph:
            shift = true;
            break;
        default:
            control = true;
            break;
        }
    }
    const auto key = keyOf(equivalent.mid(i));
    if (!key) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.key = key->first;
    parsed.keyText = key->second;
    // The glyphs are mapped only after all of them are read, because the meaning of ⌃ depends on
    // whether ⌘ is there too, before or after it.
    if (command) {
        parsed.modifiers |= Qt::ControlModifier;
    }
    // Meta is the desktop's own key: Control with Command takes Alt instead.
    if (control && command) {
        parsed.modifiers |= Qt::AltModifier;
    } else if (control) {
        parsed.modifiers |= Qt::MetaModifier;
    }
    if (option) {
        parsed.modifiers |= Qt::AltModifier;
    }
    if (shift) {
        parsed.modifiers |= Qt::ShiftModifier;
    }
    return parsed;
}

// Names one glyph without regard to its neighbours; the joint meaning of ⌃ with ⌘ is applied in
// parse(). Callers must pass a modifier glyph, since any other character would come out as "Meta".
QString modifierWord(QChar glyph)
{
    switch (glyph.unicode()) {
    case commandGlyph:
        return QStringLiteral("Ctrl");
    case optionGlyph:
        return QStringLiteral("Alt");
    case shiftGlyph:
        return QStringLiteral("Shift");
    default:
        return QStringLiteral("Meta");
    }
}

// Whether a click gesture follows modifier glyphs: "-click", " + click", " click".
bool clickFollows(QStringView rest)
{
    for (const QLatin1StringView joint : {QLatin1StringView("-"), QLatin1StringView(" + "),
                                          QLatin1StringView("+"), QLatin1StringView(" ")}) {
        if (rest.startsWith(joint)
            && rest.mid(joint.size()).startsWith(QLatin1StringView("click"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString clickModifierName(QStringView glyphs)
{
    QString out;
    for (const QChar glyph : glyphs) {
        if (!isModifierGlyph(glyph))
            return {};
        // Option-click is the click with Ctrl here.
        const QString word
            = glyph.unicode() == optionGlyph ? QStringLiteral("Ctrl") : modifierWord(glyph);
        // Two glyphs can share a word: in "⌥⌘" both read as Ctrl, and the result is "Ctrl", not
        // "Ctrl+Ctrl".
        if (!out.split(QLatin1Char('+')).contains(word))
            out += (out.isEmpty() ? QString() : QStringLiteral("+")) + word;
    }
    return out;
}

QKeySequence sequence(QStringView equivalent)
{
    const auto parsed = parse(equivalent);
    if (!parsed) {
        return {};
    }
    return QKeySequence(QKeyCombination(parsed->modifiers, parsed->key));
}

QString name(QStringView equivalent)
{
    const auto parsed = parse(equivalent);
    if (!parsed) {
        return {};
    }
    // Written in the order Linux desktops use, whatever order the glyphs came in.
    QString text;
    // Appends the word together with its plus sign, so the key text can follow directly: "⇧⌘Z"
    // grows as "Ctrl+", "Ctrl+Shift+" and then "Ctrl+Shift+Z".
    const auto add
        = [&text](Qt::KeyboardModifiers mods, Qt::KeyboardModifier mod, const char *word) {
              if (mods.testFlag(mod)) {
                  text += QLatin1String(word) + QLatin1Char('+');
              }
          };
    add(parsed->modifiers, Qt::MetaModifier, "Meta");
    add(parsed->modifiers, Qt::ControlModifier, "Ctrl");
    add(parsed->modifiers, Qt::AltModifier, "Alt");
    add(parsed->modifiers, Qt::ShiftModifier, "Shift");
    return text + parsed->keyText;
}

QString linuxText(QStringView text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isModifierGlyph(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isModifierGlyph(text[end])) {
            ++end;
        }
        // This test has to come before the fallback to plain words, or "⌥ + click" would read "Alt
        // + click". Only the glyphs are consumed; the joint and the word "click" are copied
        // unchanged by later rounds.
        if (clickFollows(text.mid(end))) {
            out += clickModifierName(text.mid(i, end - i));
            i = end;
            continue;
        }
        // "⌥-x" is the Option key and a word, not Option with the minus key.
        const bool keyEndsAWord = end + 1 >= text.size() || !text[end + 1].isLetterOrNumber();
        // keyEndsAWord is also true when the glyphs end the text, so the check on end is what
        // keeps name() from being asked about a missing key.
        if (end < text.size() && keyEndsAWord) {
            const QString named = name(text.mid(i, end - i + 1));
            if (!named.isEmpty()) {
                out += named;
                i = end + 1;
                continue;
            }
        }
        // Reached when no key follows the glyphs. Only the glyphs are consumed, so "⌥-x" gives
        // "Alt" here and "-x" from the next rounds.
        for (qsizetype g = i; g < end; ++g) {
            out += (g > i ? QStringLiteral("+") : QString()) + modifierWord(text[g]);
        }
        i = end;
    }
    return out;
}

} // namespace devev::keys
