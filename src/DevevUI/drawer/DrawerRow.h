#pragma once

#include "storage/PageLibrary.h"

#include <optional>
#include <variant>

#include <QString>

namespace devev {

// One row of the drawer's list: a folder, a sheet, a section title ("Folders", "Sheets") or the
// title of the pinned block. Rows carry copies of the library's records, so two rows are equal
// when they are of the same kind and every field of their payload is equal.
struct DrawerRow
{
    struct Section
    {
        QString title;
        bool operator==(const Section &) const = default;
    };
    struct PinnedHeader
    {
        bool operator==(const PinnedHeader &) const = default;
    };

    std::variant<PageLibrary::Group, PageLibrary::Page, Section, PinnedHeader> content;

    static DrawerRow group(PageLibrary::Group group) { return {std::move(group)}; }
    static DrawerRow page(PageLibrary::Page page) { return {std::move(page)}; }
    static DrawerRow section(QString title) { return {Section{std::move(title)}}; }
    static DrawerRow pinnedHeader() { return {PinnedHeader{}}; }

    const PageLibrary::Page *asPage() const { return std::get_if<PageLibrary::Page>(&content); }
    const PageLibrary::Group *asGroup() const { return std::get_if<PageLibrary::Group>(&content); }
    const Section *asSection() const { return std::get_if<Section>(&content); }
    bool isPinnedHeader() const { return std::holds_alternative<PinnedHeader>(content); }

    bool operator==(const DrawerRow &) const = default;
};

} // namespace devev
