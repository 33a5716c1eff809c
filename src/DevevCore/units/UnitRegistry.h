#pragma once

// The registry's storage, for the registry itself and the built-in table's builder only.

#include "units/Units.h"

namespace devev::Units::detail {

struct Registry
{
    NameMap byId;
    NameMap exact;
    NameMap folded;
    NameMap phrases;
    std::unordered_set<std::string> foldedCollisions;
};

Registry &registry();

// Fills the registry with the built-in table; run once by Units::loaded().
void buildUnitTable();

} // namespace devev::Units::detail
