#include "document/KeptReads.h"

#include <memory>
#include <new>

namespace devev {

// A long sheet keeps one block for every line that read a name: its head is the count and the
// flags, and a name is one word.
static_assert(sizeof(KeptReads) == sizeof(void *) && sizeof(LineReads::Name) == sizeof(void *));
static_assert(sizeof(KeptReads) % alignof(void *) == 0,
              "the pointers follow the head in its block");
static_assert(sizeof(void *) % alignof(LineReads::Name) == 0, "the names follow the pointers");
static_assert(std::is_trivially_copyable_v<
                  LineReads::Name> && std::is_trivially_destructible_v<LineReads::Name>,
              "the names are copied into the block and left there");

namespace {

std::size_t slotsFor(const LineReads &reads)
{
    return (reads.rare ? 1 : 0) + (reads.clock ? 1 : 0);
}

} // namespace

KeptReads::KeptReads(LineReads &&reads)
    : count_(static_cast<std::uint32_t>(reads.names.size()))
    , flags_(static_cast<std::uint8_t>((reads.sawNoVariables ? sawNoVariablesFlag : 0)
                                       | (reads.block ? blockFlag : 0) | (reads.rare ? rareFlag : 0)
                                       | (reads.clock ? clockFlag : 0)))
{
    void **slot = reinterpret_cast<void **>(this + 1);
    if (reads.rare)
        *slot++ = reads.rare.release();
    if (reads.clock)
        *slot++ = reads.clock.release();
    std::uninitialized_copy(reads.names.begin(), reads.names.end(),
                            reinterpret_cast<LineReads::Name *>(slot));
}

KeptReads::~KeptReads()
{
    delete rare();
    delete clock();
}

KeptReads::Ptr KeptReads::keep(LineReads &&reads)
{
    if (reads.empty())
        return nullptr;
    void *block = ::operator new(sizeof(KeptReads) + slotsFor(reads) * sizeof(void *)
                                 + reads.names.size() * sizeof(LineReads::Name));
    return Ptr(new (block) KeptReads(std::move(reads)));
}

void KeptReads::Release::operator()(KeptReads *reads) const
{
    reads->~KeptReads();
    ::operator delete(static_cast<void *>(reads));
}

} // namespace devev
