#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace devev {

// An optional value kept on the heap: the room of one pointer in the many values without it (the
// parts few answers have, in a value a long sheet keeps once a line). Copies are deep; read as a
// std::optional.
template<class T>
class Boxed
{
public:
    Boxed() = default;
    Boxed(std::nullopt_t) { }
    Boxed(T value)
        : box_(std::make_unique<T>(std::move(value)))
    { }
    Boxed(const Boxed &other)
        : box_(other.box_ ? std::make_unique<T>(*other.box_) : nullptr)
    { }
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &other)
    {
        if (this != &other)
            box_ = other.box_ ? std::make_unique<T>(*other.box_) : nullptr;
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;
    Boxed &operator=(T value)
    {
        box_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    Boxed &operator=(std::nullopt_t)
    {
        box_.reset();
        return *this;
    }

    bool has_value() const { return box_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T &operator*() const { return *box_; }
    T &operator*() { return *box_; }
    const T *operator->() const { return box_.get(); }
    T *operator->() { return box_.get(); }
    void reset() { box_.reset(); }

    friend bool operator==(const Boxed &a, const Boxed &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }

private:
    std::unique_ptr<T> box_;
};

} // namespace devev
