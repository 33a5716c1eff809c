#include "document/KeptReads.h"

#include <memory>
#include <new>

namespace devev {

static_assert(sizeof(KeptReads) % alignof(LineReads::Name) == 0,
              "the names follow the header in its block");
static_assert(std::is_trivially_destructible_v<LineReads::Name>);

KeptReads::KeptReads(LineReads &&reads)
    : rare_(std::move(reads.rare))
    , clock_(std::move(reads.clock))
    , count_(static_cast<std::uint32_t>(reads.names.size()))
    , sawNoVariables_(reads.sawNoVariables)
    , block_(reads.block)
{
    std::uninitialized_copy(reads.names.begin(), reads.names.end(),
                            reinterpret_cast<LineReads::Name *>(this + 1));
}

KeptReads::Ptr KeptReads::keep(LineReads &&reads)
{
    if (reads.empty())
        return nullptr;
    void *block = ::operator new(sizeof(KeptReads) + reads.names.size() * sizeof(LineReads::Name));
    return Ptr(new (block) KeptReads(std::move(reads)));
}

void KeptReads::Release::operator()(KeptReads *reads) const
{
    reads->~KeptReads();
    ::operator delete(static_cast<void *>(reads));
}

} // namespace devev
