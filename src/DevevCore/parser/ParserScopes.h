#pragma once

// Scoped helpers of the line parser's rules: saved attempts, stop words and the nesting limit.

#include "parser/LineParser.h"

namespace devev {

// A reading that may be given up: it saves the six things a reading changes (cursor, roles, the
// value-seen, pt-used and percent flags, and the assignments) so that a failed attempt leaves no
// trace.
class ParserAttempt
{
public:
    explicit ParserAttempt(LineParser &parser)
        : parser_(parser)
        , p_(parser.p_)
        , sawValue_(parser.sawValue_)
        , usedPt_(parser.usedPt_)
        , assignments_(parser.assignments_)
        , lastWasPercent_(parser.lastWasPercent_)
    {
        // The roles are saved in a vector an earlier attempt gave back, which has room already.
        if (!parser_.spareRoles_.empty()) {
            roles_ = std::move(parser_.spareRoles_.back());
            parser_.spareRoles_.pop_back();
        }
        roles_ = parser_.roles_;
    }
    ~ParserAttempt() { parser_.spareRoles_.push_back(std::move(roles_)); }

    ParserAttempt(const ParserAttempt &) = delete;
    ParserAttempt &operator=(const ParserAttempt &) = delete;

    void restore()
    {
        parser_.p_ = p_;
        parser_.roles_ = roles_;
        parser_.sawValue_ = sawValue_;
        parser_.usedPt_ = usedPt_;
        parser_.assignments_ = assignments_;
        parser_.lastWasPercent_ = lastWasPercent_;
    }

private:
    LineParser &parser_;
    std::int64_t p_;
    std::vector<std::optional<Role>> roles_;
    bool sawValue_;
    bool usedPt_;
    std::vector<std::pair<std::string, Value>> assignments_;
    bool lastWasPercent_;
};

// Changes the words (lower case) and symbols at which expressions stop, and puts the previous set
// back when it ends, whichever way the reading inside it ends.
class StopWordsScope
{
public:
    enum class Mode { add, replace };

    StopWordsScope(LineParser &parser, std::initializer_list<std::string_view> words,
                   Mode mode = Mode::add)
        : parser_(parser)
        , replaced_(mode == Mode::replace)
    {
        // Scopes nest, so an added scope ends by dropping what it added; a replacing one keeps
        // the set it replaced aside.
        if (replaced_) {
            saved_ = std::move(parser_.stopWords_);
            parser_.stopWords_.clear();
        }
        kept_ = parser_.stopWords_.size();
        for (auto word : words)
            parser_.stopWords_.emplace_back(word);
    }
    ~StopWordsScope()
    {
        if (replaced_) {
            parser_.stopWords_ = std::move(saved_);
        } else {
            parser_.stopWords_.erase(parser_.stopWords_.begin()
                                         + static_cast<std::ptrdiff_t>(kept_),
                                     parser_.stopWords_.end());
        }
    }

    StopWordsScope(const StopWordsScope &) = delete;
    StopWordsScope &operator=(const StopWordsScope &) = delete;

private:
    LineParser &parser_;
    bool replaced_;
    std::size_t kept_ = 0;
    std::vector<std::string> saved_;
};

// Counts the nesting of recursive rules; past the limit a line is refused instead of exhausting
// the stack.
class NestingGuard
{
public:
    explicit NestingGuard(LineParser &parser)
        : parser_(parser)
    {
        ++parser_.nesting_;
    }
    ~NestingGuard() { --parser_.nesting_; }

    bool tooDeep() const { return parser_.nesting_ > LineParser::maxNesting; }

    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

private:
    LineParser &parser_;
};

inline CalcError tooDeeplyNested()
{
    return CalcError("Too deeply nested");
}

} // namespace devev
