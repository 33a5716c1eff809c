#include "support/RecordSlab.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace devev {

struct SlabStore::Block
{
    SlabStore *store = nullptr;
    // The rooms given back, each holding the next in its first word.
    void *free = nullptr;
    // The rooms handed out at least once, from the first.
    std::size_t carved = 0;
    std::size_t live = 0;
    // In the store's list of blocks with room.
    Block *previous = nullptr;
    Block *next = nullptr;
    bool withRoom = false;
};

namespace {

std::size_t roundedUp(std::size_t size, std::size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

// A room given back holds a pointer, so it is at least one and aligned as one.
std::size_t roomAlignment(std::size_t recordAlignment)
{
    return std::max(recordAlignment, alignof(void *));
}

} // namespace

SlabStore::SlabStore(std::size_t recordSize, std::size_t recordAlignment)
    : recordSize_(roundedUp(std::max(recordSize, sizeof(void *)), roomAlignment(recordAlignment)))
    , firstOffset_(
          roundedUp(sizeof(Block), std::max(roomAlignment(recordAlignment), alignof(Block))))
    , perBlock_((blockBytes - firstOffset_) / recordSize_)
{
    assert(roomAlignment(recordAlignment) <= blockBytes && perBlock_ > 0);
}

SlabStore::~SlabStore()
{
    assert(live_ == 0);
    // Only blocks without records are left, each with room.
    while (withRoom_)
        release(withRoom_);
}

SlabStore *SlabStore::create(std::size_t recordSize, std::size_t recordAlignment)
{
    return new SlabStore(recordSize, recordAlignment);
}

void *SlabStore::take()
{
    if (!withRoom_)
        addBlock();
    Block *block = withRoom_;
    void *room;
    if (block->free) {
        room = block->free;
        block->free = *static_cast<void **>(room);
    } else {
        room = reinterpret_cast<char *>(block) + firstOffset_ + block->carved * recordSize_;
        ++block->carved;
    }
    ++block->live;
    ++live_;
    if (!block->free && block->carved == perBlock_)
        unlinkWithRoom(block);
    return room;
}

void SlabStore::giveBack(void *record) noexcept
{
    Block *block = blockOf(record);
    SlabStore &store = *block->store;
    *static_cast<void **>(record) = block->free;
    block->free = record;
    --block->live;
    --store.live_;
    if (!block->withRoom)
        store.linkWithRoom(block);
    const bool onlyRoom = store.withRoom_ == block && !block->next;
    if (block->live == 0 && (store.abandoned_ || !onlyRoom))
        store.release(block);
    if (store.abandoned_ && store.live_ == 0)
        delete &store;
}

void SlabStore::abandon() noexcept
{
    abandoned_ = true;
    if (live_ == 0) {
        delete this;
        return;
    }
    // The block kept for the next record, should it have none, is not needed any more.
    for (Block *block = withRoom_; block;) {
        Block *next = block->next;
        if (block->live == 0)
            release(block);
        block = next;
    }
}

SlabStore::Block *SlabStore::blockOf(void *record)
{
    return reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(record)
                                     & ~std::uintptr_t{blockBytes - 1});
}

void SlabStore::addBlock()
{
    void *memory = ::operator new (blockBytes, std::align_val_t{blockBytes});
    Block *block = ::new (memory) Block;
    block->store = this;
    ++blocks_;
    linkWithRoom(block);
}

void SlabStore::linkWithRoom(Block *block)
{
    block->previous = nullptr;
    block->next = withRoom_;
    if (withRoom_)
        withRoom_->previous = block;
    withRoom_ = block;
    block->withRoom = true;
}

void SlabStore::unlinkWithRoom(Block *block)
{
    if (block->previous)
        block->previous->next = block->next;
    else
        withRoom_ = block->next;
    if (block->next)
        block->next->previous = block->previous;
    block->previous = block->next = nullptr;
    block->withRoom = false;
}

void SlabStore::release(Block *block)
{
    unlinkWithRoom(block);
    --blocks_;
    block->~Block();
    ::operator delete (block, std::align_val_t{blockBytes});
}

} // namespace devev
