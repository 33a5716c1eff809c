#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace devev {

// The room for many records of one size, in blocks of many records each. A record made alone
// costs the allocator's header and rounding besides its own size; a long sheet keeps hundreds of
// thousands of them. The room of a record let go of goes to the next record made; a block left
// with no record is let go of (but for one, kept while no other block has room, so that a record
// made and let go of again and again at a block's edge does not allocate each time).
//
// A block is aligned to its size and names its store in its head: a record finds both from its
// own address, so a record's owning pointer is one word. A store lives while its owner or any of
// its records does: records may outlive the owner that made them, and move with the owner
// without moving themselves. One thread at a time makes and lets go of a store's records.
class SlabStore
{
public:
    // The size of a block, which is also its alignment.
    static constexpr std::size_t blockBytes = 64 * 1024;

    static SlabStore *create(std::size_t recordSize, std::size_t recordAlignment);
    SlabStore(const SlabStore &) = delete;
    SlabStore &operator=(const SlabStore &) = delete;

    // Room for one record, not yet made.
    void *take();
    // The room of a record, already destroyed, taken from any store.
    static void giveBack(void *record) noexcept;
    // The owner lets go of the store: it goes with its last record, or now when it has none.
    void abandon() noexcept;

    std::size_t recordCount() const { return live_; }
    std::size_t blockCount() const { return blocks_; }

private:
    struct Block;

    SlabStore(std::size_t recordSize, std::size_t recordAlignment);
    ~SlabStore();

    static Block *blockOf(void *record);
    void addBlock();
    void linkWithRoom(Block *block);
    void unlinkWithRoom(Block *block);
    void release(Block *block);

    const std::size_t recordSize_;
    // Where the first record of a block starts, after the block's head.
    const std::size_t firstOffset_;
    const std::size_t perBlock_;
    // The blocks that have room for another record, most recently given room first.
    Block *withRoom_ = nullptr;
    std::size_t live_ = 0;
    std::size_t blocks_ = 0;
    bool abandoned_ = false;
};

// Records of type T made in a store of their own. Moving a slab moves its store, and its records
// stay where they are; a slab destroyed or assigned over leaves its store to its records.
template<class T>
class RecordSlab
{
public:
    struct Free
    {
        void operator()(T *record) const noexcept
        {
            record->~T();
            SlabStore::giveBack(record);
        }
    };
    using Ptr = std::unique_ptr<T, Free>;

    RecordSlab() = default;
    RecordSlab(RecordSlab &&other) noexcept
        : store_(std::exchange(other.store_, nullptr))
    { }
    RecordSlab &operator=(RecordSlab &&other) noexcept
    {
        if (this != &other) {
            letGo();
            store_ = std::exchange(other.store_, nullptr);
        }
        return *this;
    }
    ~RecordSlab() { letGo(); }

    template<class... Args>
    Ptr make(Args &&...args)
    {
        static_assert(sizeof(T) <= SlabStore::blockBytes / 64, "a block holds many records");
        if (!store_)
            store_ = SlabStore::create(sizeof(T), alignof(T));
        // Given back should the record's constructor throw.
        std::unique_ptr<void, Room> room(store_->take());
        T *record = ::new (room.get()) T(std::forward<Args>(args)...);
        room.release();
        return Ptr(record);
    }

    std::size_t recordCount() const { return store_ ? store_->recordCount() : 0; }
    std::size_t blockCount() const { return store_ ? store_->blockCount() : 0; }

private:
    struct Room
    {
        void operator()(void *room) const noexcept { SlabStore::giveBack(room); }
    };

    void letGo() noexcept
    {
        if (store_)
            std::exchange(store_, nullptr)->abandon();
    }

    SlabStore *store_ = nullptr;
};

} // namespace devev
