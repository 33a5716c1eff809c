#include "storage/PageIndexFile.h"

#include "platform/SortedJson.h"
#include "storage/NameText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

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
    return id.size() <= PageLibrary::Index::largestIdentifierSize
           && id.toUtf8().size() <= PageLibrary::Index::largestIdentifierSize;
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

std::string toStd(const QString &text)
{
    return text.toStdString();
}

Json encodePage(const PageLibrary::Page &page)
{
    Json object = {
        {"id", toStd(page.id)},
        {"name", toStd(page.name)},
        {"created", page.created.secondsSince1970},
        {"pinned", page.pinned},
    };
    if (page.color)
        object["color"] = toStd(*page.color);
    if (page.group)
        object["group"] = toStd(*page.group);
    return object;
}

Json encodeGroup(const PageLibrary::Group &group)
{
    return {{"id", toStd(group.id)}, {"name", toStd(group.name)}, {"collapsed", group.collapsed}};
}

} // namespace

bool PageLibrary::Index::isUsableIdentifier(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
           && !id.contains(QLatin1Char('/')) && !id.contains(QChar(u'\0')) && fitsIdentifier(id);
}

std::optional<PageLibrary::Index> PageLibrary::Index::decode(const QByteArray &bytes)
{
    const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;

    Index index;
    const Json *pages = member(root, "pages");
    if (!pages || !pages->is_array())
        return std::nullopt;
    for (const Json &element : *pages) {
        std::optional<Page> page;
        if (!decodePage(element, page))
            return std::nullopt;
        if (page)
            index.pages.push_back(std::move(*page));
    }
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
    Json root = Json::object();
    root["pages"] = Json::array();
    for (const Page &page : pages)
        root["pages"].push_back(encodePage(page));
    root["groups"] = Json::array();
    if (groups) {
        for (const Group &group : *groups)
            root["groups"].push_back(encodeGroup(group));
    }
    if (selected)
        root["selected"] = toStd(*selected);
    if (pendingDelete) {
        root["pendingDelete"] = Json::array();
        for (const QString &id : *pendingDelete)
            root["pendingDelete"].push_back(toStd(id));
    }
    const auto text = platform::writeSortedJson(root, platform::JsonLayout::pretty);
    if (!text)
        return std::nullopt;
    return QByteArray::fromStdString(*text);
}

} // namespace devev
