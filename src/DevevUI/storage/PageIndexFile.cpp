#include "storage/PageIndexFile.h"

#include "platform/SortedJson.h"
#include "storage/NameText.h"
#include "support/JsonText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace devev {

namespace {

using Json = nlohmann::json;

// A member that is present and not null, or nothing.
const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

QString toQString(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}

// Decoding of one required or optional member: false when the member has the wrong type, or is
// missing while required.
bool readText(const Json &object, const char *key, QString &out)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return false;
    out = toQString(*value);
    return true;
}

// A name, within the name limit: only the beginning of a longer text is converted, as no more of it
// is kept (a code unit takes at most three bytes of UTF-8, so four bytes a unit hold more than the
// limit even cut back to a character's start).
bool readName(const Json &object, const char *key, QString &out)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return false;
    const std::string &text = value->get_ref<const std::string &>();
    std::size_t length
        = std::min(text.size(), static_cast<std::size_t>(4 * (nametext::largestNameLength + 1)));
    while (length > 0 && length < text.size()
           && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    out = nametext::withinNameLimit(QString::fromUtf8(text.data(), static_cast<qsizetype>(length)));
    return true;
}

bool readOptionalText(const Json &object, const char *key, std::optional<QString> &out)
{
    const Json *value = member(object, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    out = toQString(*value);
    return true;
}

bool fitsIdentifier(const QString &id)
{
    // A code unit takes at most three bytes of UTF-8: only a longer identifier is converted to
    // count its bytes.
    constexpr qsizetype largest = PageLibrary::Index::largestIdentifierSize;
    return id.size() <= largest && (id.size() * 3 <= largest || id.toUtf8().size() <= largest);
}

// Nothing in place of a text longer than the bound.
void dropIfLonger(std::optional<QString> &text, qsizetype largest)
{
    if (text && text->size() > largest)
        text.reset();
}

// A sheet, or nothing in place of one whose identifier names no file of the sheets folder; false
// for a malformed one.
bool decodePage(const Json &object, std::optional<PageLibrary::Page> &out)
{
    if (!object.is_object())
        return false;
    PageLibrary::Page page;
    if (!readText(object, "id", page.id))
        return false;
    if (!readName(object, "name", page.name))
        return false;
    if (!readOptionalText(object, "color", page.color)
        || !readOptionalText(object, "group", page.group))
        return false;
    dropIfLonger(page.color, PageLibrary::Index::largestColorLength);
    if (page.group && !fitsIdentifier(*page.group))
        page.group.reset();
    const Json *created = member(object, "created");
    if (!created || !created->is_number())
        return false;
    page.created = Instant(created->get<double>());
    if (!std::isfinite(page.created.secondsSince1970))
        return false;
    if (const Json *pinned = member(object, "pinned")) {
        if (!pinned->is_boolean())
            return false;
        page.pinned = pinned->get<bool>();
    }
    if (PageLibrary::Index::isUsableIdentifier(page.id))
        out = std::move(page);
    return true;
}

std::optional<PageLibrary::Group> decodeGroup(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    PageLibrary::Group group;
    if (!readText(object, "id", group.id) || !readName(object, "name", group.name))
        return std::nullopt;
    const Json *collapsed = member(object, "collapsed");
    if (!collapsed || !collapsed->is_boolean())
        return std::nullopt;
    group.collapsed = collapsed->get<bool>();
    return group;
}

template<class Record, class Decode>
bool decodeList(const Json &array, Decode decode, std::vector<Record> &out)
{
    if (!array.is_array())
        return false;
    for (const Json &element : array) {
        auto record = decode(element);
        if (!record)
            return false;
        out.push_back(std::move(*record));
    }
    return true;
}

// The index's text, laid out as writeSortedJson lays out JSON (pretty, keys in byte order),
// written straight from the records into the bytes the file is made of: a list of a hundred
// thousand sheets is neither built as a JSON value nor copied whole once written.
class IndexText
{
public:
    explicit IndexText(qsizetype expected) { bytes_.reserve(expected); }

    void raw(std::string_view text)
    {
        bytes_.append(text.data(), static_cast<qsizetype>(text.size()));
    }
    void indent(int depth) { bytes_.append(static_cast<qsizetype>(depth) * 2, ' '); }

    // A member's key at the depth, after the separator from the member before it.
    void key(int depth, std::string_view name, bool first = false)
    {
        if (!first)
            raw(",\n");
        indent(depth);
        raw("\"");
        raw(name);
        raw("\" : ");
    }

    void string(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        piece_.clear();
        json::appendQuoted(
            piece_, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            json::Slash::escaped);
        raw(piece_);
    }

    // False when the number is not finite.
    bool real(double value)
    {
        piece_.clear();
        if (!platform::appendSortedJsonReal(piece_, value))
            return false;
        raw(piece_);
        return true;
    }

    void boolean(bool value) { raw(value ? "true" : "false"); }

    void close(char bracket, int depth)
    {
        raw("\n");
        indent(depth);
        bytes_.append(bracket);
    }

    // An array of the records at the depth; false when one cannot be written.
    template<class Records, class Write>
    bool array(const Records &records, int depth, Write write)
    {
        raw("[\n");
        bool first = true;
        for (const auto &record : records) {
            if (!first)
                raw(",\n");
            first = false;
            indent(depth + 1);
            if (!write(record))
                return false;
        }
        close(']', depth);
        return true;
    }

    qsizetype size() const { return bytes_.size(); }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
    std::string piece_; // a string or number as the JSON helpers write it
};

// Sheets sit two levels deep, in the "pages" array of the root object.
constexpr int pageDepth = 2;

// False when the creation time is not finite.
bool appendPage(IndexText &out, const PageLibrary::Page &page, int depth)
{
    out.raw("{\n");
    const int inside = depth + 1;
    if (page.color) {
        out.key(inside, "color", true);
        out.string(*page.color);
    }
    out.key(inside, "created", !page.color);
    if (!out.real(page.created.secondsSince1970))
        return false;
    if (page.group) {
        out.key(inside, "group");
        out.string(*page.group);
    }
    out.key(inside, "id");
    out.string(page.id);
    out.key(inside, "name");
    out.string(page.name);
    out.key(inside, "pinned");
    out.boolean(page.pinned);
    out.close('}', depth);
    return true;
}

void appendGroup(IndexText &out, const PageLibrary::Group &group, int depth)
{
    out.raw("{\n");
    const int inside = depth + 1;
    out.key(inside, "collapsed", true);
    out.boolean(group.collapsed);
    out.key(inside, "id");
    out.string(group.id);
    out.key(inside, "name");
    out.string(group.name);
    out.close('}', depth);
}

} // namespace

bool PageLibrary::Index::isUsableIdentifier(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
           && !id.contains(QLatin1Char('/')) && !id.contains(QChar(u'\0')) && fitsIdentifier(id);
}

std::optional<PageLibrary::Index> PageLibrary::Index::decode(const QByteArray &bytes)
{
    // Each sheet is decoded as the parser finishes it, and dropped from the tree it builds: a list
    // of a hundred thousand sheets is never held as JSON values all at once. The elements of the
    // root's "pages" are the values two levels down after that key (a later "pages" replaces an
    // earlier one, as it does in the tree).
    Index index;
    bool inPages = false;
    bool pagesMalformed = false;
    const auto takeSheet = [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) {
            inPages = parsed == "pages";
            if (inPages) {
                index.pages.clear();
                pagesMalformed = false;
            }
            return true;
        }
        if (!inPages || depth != 2
            || (event != Json::parse_event_t::object_end && event != Json::parse_event_t::array_end
                && event != Json::parse_event_t::value))
            return true;
        std::optional<Page> page;
        if (!decodePage(parsed, page))
            pagesMalformed = true;
        else if (page)
            index.pages.push_back(std::move(*page));
        return false;
    };
    const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), takeSheet, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const Json *pages = member(root, "pages");
    if (!pages || !pages->is_array() || pagesMalformed)
        return std::nullopt;
    if (!readOptionalText(root, "selected", index.selected))
        return std::nullopt;
    if (index.selected && !fitsIdentifier(*index.selected))
        index.selected.reset();
    if (const Json *groups = member(root, "groups")) {
        index.groups.emplace();
        if (!decodeList(*groups, decodeGroup, *index.groups))
            return std::nullopt;
        std::erase_if(*index.groups,
                      [](const PageLibrary::Group &group) { return !fitsIdentifier(group.id); });
    }
    if (const Json *pending = member(root, "pendingDelete")) {
        index.pendingDelete.emplace();
        auto decodeText = [](const Json &text) -> std::optional<QString> {
            if (!text.is_string())
                return std::nullopt;
            return toQString(text);
        };
        if (!decodeList(*pending, decodeText, *index.pendingDelete))
            return std::nullopt;
        std::erase_if(*index.pendingDelete, [](const QString &id) { return !fitsIdentifier(id); });
    }
    return index;
}

std::optional<QByteArray> PageLibrary::Index::encode() const
{
    // Most of it is the sheets, each about this long with a short name: one allocation, mostly.
    IndexText out(256 + static_cast<qsizetype>(pages.size()) * 192);
    out.raw("{\n");
    out.key(1, "groups", true);
    out.array(groups.value_or(std::vector<Group>{}), 1, [&](const Group &group) {
        appendGroup(out, group, pageDepth);
        return true;
    });
    out.key(1, "pages");
    if (!out.array(pages, 1, [&](const Page &page) { return appendPage(out, page, pageDepth); }))
        return std::nullopt;
    if (pendingDelete) {
        out.key(1, "pendingDelete");
        out.array(*pendingDelete, 1, [&](const QString &id) {
            out.string(id);
            return true;
        });
    }
    if (selected) {
        out.key(1, "selected");
        out.string(*selected);
    }
    out.close('}', 0);
    return out.take();
}

std::optional<qsizetype> PageLibrary::Index::encodedSizeOfOneMore(const Page &page)
{
    IndexText out(256);
    out.raw(",\n");
    out.indent(pageDepth);
    if (!appendPage(out, page, pageDepth))
        return std::nullopt;
    return out.size();
}

} // namespace devev
