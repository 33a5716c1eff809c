#pragma once

#include <optional>

#include <QString>

namespace devev::platform {

// Where the copy commands write and Paste reads plain text: the system clipboard, or one kept in
// memory for tests and the self-check. Writing replaces whatever was there.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    // Replaces the contents with the text; false when the clipboard did not take it.
    virtual bool writeText(const QString &text) = 0;
    // The plain text held; absent when there is none or the clipboard cannot be read.
    virtual std::optional<QString> text() const = 0;
};

// The desktop's clipboard. On a desktop without one (no display connection, a clipboard manager
// that refuses the text) writing reports false instead of pretending.
class SystemPasteboard final : public Pasteboard
{
public:
    bool writeText(const QString &text) override;
    std::optional<QString> text() const override;
};

// A clipboard of our own, which can also play one that is unavailable.
class MemoryPasteboard final : public Pasteboard
{
public:
    bool writeText(const QString &text) override;
    std::optional<QString> text() const override;

    void setAvailable(bool available) { available_ = available; }
    void clear() { text_.reset(); }
    // How many writes it took, to tell "wrote the same text again" from "wrote nothing".
    int writes() const { return writes_; }

private:
    std::optional<QString> text_;
    bool available_ = true;
    int writes_ = 0;
};

} // namespace devev::platform
