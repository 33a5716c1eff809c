// The parser's core: construction, the driver, the token cursor, roles and highlights, and the
// line-end checks.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "support/Text.h"
#include "units/Units.h"

#include <algorithm>
#include <array>
#include <span>

namespace devev {

using WordTables::contains;

// The map is a function-local static, so the returned reference stays valid after the call and
// every caller shares the same empty map.
const VariableMap &LineEnv::noVariables()
{
    static const VariableMap empty;
    return empty;
}

const CustomUnitMap &LineEnv::noCustomUnits()
{
    static const CustomUnitMap empty;
    return empty;
}

// The parser owns its environment here: it is moved into ownEnv_ and env_ is then set from
// *ownEnv_. C++ initialises members in the order the class declares them, so ownEnv_ has to be
// declared before env_.
LineParser::LineParser(std::vector<Token> tokens, LineEnv env)
    : ownEnv_(std::move(env))
    , env_(*ownEnv_)
{
    // Stored before takeTokens runs because t_ and lower_ end up pointing into the tokens. A view
    // of the parameter would dangle once the constructor returns.
    ownTokens_ = std::move(tokens);
    takeTokens(ownTokens_, false);
}

// Nothing is copied when the list already ends in eof and holds no quoted token, so the caller's
// tokens must outlive the parser: t_ and the entries of lower_ point into them.
LineParser::LineParser(std::span<const Token> tokens, const LineEnv &env, Borrowing)
    : env_(env)
{
    takeTokens(tokens, true);
}

// Sets up t_, roles_ and lower_, which share one index. Afterwards t_ is never empty, ends in eof
// and holds no quoted token; those go to quoted_, where only the highlighting sees them.
void LineParser::takeTokens(std::span<const Token> tokens, bool borrowed)
{
    const bool quotes = std::any_of(tokens.begin(), tokens.end(), [](const Token &token) {
        return token.kind == Token::Kind::quoted;
    });
    // The lexer always ends with the end token; keep that promise for hand-made token lists too.
    const bool ended = !tokens.empty() && tokens.back().kind == Token::Kind::eof;
    if (quotes || !ended) {
        std::vector<Token> kept;
        kept.reserve(tokens.size() + 1);
        for (const Token &token : tokens) {
            if (token.kind == Token::Kind::quoted)
                quoted_.push_back(token);
            else
                kept.push_back(token);
        }
        // Checked again on the kept tokens, since taking out a quoted token that followed eof can
        // leave a list that already ends properly. An added end token sits right behind the last
        // kept token, or at 0 when there is none.
        if (kept.empty() || kept.back().kind != Token::Kind::eof) {
            Token end;
            end.kind = Token::Kind::eof;
            end.range.location = kept.empty() ? 0 : kept.back().range.end();
            end.spaceBefore = true;
            kept.push_back(std::move(end));
        }
        // Assigned only after the loop, because `tokens` may be a view of ownTokens_ itself and
        // replacing it earlier would destroy what the loop reads.
        ownTokens_ = std::move(kept);
        t_ = ownTokens_;
    } else {
        // Owned tokens already in `ownTokens_`, or the caller's.
        t_ = borrowed ? tokens : std::span<const Token>(ownTokens_);
    }
    roles_.assign(t_.size(), std::nullopt);
    // Most words are typed in lower case already: those are read where the token keeps them.
    static const std::string notAWord;
    // Tokens that are not words point at one shared empty string, so no entry of lower_ is null.
    lower_.assign(t_.size(), &notAWord);
    // lower_ keeps pointers to the strings in lowered_, so it must not reallocate while it fills.
    // At most one string is added per token, which makes this room enough.
    lowered_.reserve(t_.size());
    for (std::size_t i = 0; i < t_.size(); ++i) {
        if (t_[i].kind != Token::Kind::word)
            continue;
        const std::string &text = t_[i].text;
        // "km" is used in place, while "Km" has a capital and "é" has bytes from 0x80 up, so both
        // go through text::toLower.
        const bool lowerAscii = std::none_of(text.begin(), text.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
        });
        if (lowerAscii) {
            lower_[i] = &text;
        } else {
            lowered_.push_back(text::toLower(text));
            lower_[i] = &lowered_.back();
        }
    }
}

// line := line-value  (a line without a value gives no value, not an error)
Calc<std::optional<Value>> LineParser::parseLine()
{
    auto value = parseLineValue();
    if (value)
        return std::optional<Value>(std::move(*value));
    // Must come before the std::get below, which would throw if the error held something other
    // than a CalcError.
    if (isNoValue(value.error()))
        return std::optional<Value>();
    return fail(std::get<CalcError>(std::move(value).error()));
}

// line-value := (leading-statement | conversion) end-of-line
Parse<Value> LineParser::parseLineValue()
{
    DEVEV_TRY(statement, parseLeadingStatement());
    std::optional<Value> value = std::move(statement);
    // An empty statement means the line does not start with one, so it is read as a conversion
    // instead.
    if (!value) {
        DEVEV_TRY(expression, parseConversion());
        value = std::move(expression);
    }
    // The value counts only if nothing meaningful is left behind it; otherwise the line gives an
    // error even though a value was read.
    DEVEV_CHECK(finishLine());
    return std::move(*value);
}

// An index off either end gives the last token, which is eof, so lookahead needs no bounds check
// of its own.
const Token &LineParser::tok(std::int64_t index) const
{
    if (index < 0 || index >= static_cast<std::int64_t>(t_.size()))
        return t_.back();
    return t_[static_cast<std::size_t>(index)];
}

const Token &LineParser::peek(std::int64_t offset) const
{
    return tok(p_ + offset);
}

// Gives the word in lower case, or null for an index out of range or a token that is not a word.
// Callers may dereference the result only once they know the token is a word.
const std::string *LineParser::word(std::int64_t index) const
{
    if (index < 0 || index >= static_cast<std::int64_t>(t_.size()))
        return nullptr;
    if (t_[static_cast<std::size_t>(index)].kind != Token::Kind::word)
        return nullptr;
    return lower_[static_cast<std::size_t>(index)];
}

// The comparison is exact, so a stop word containing capitals would never match a word of the
// line.
bool LineParser::inStopWords(std::string_view lowerWordOrSymbol) const
{
    for (const auto &stop : stopWords_) {
        if (stop == lowerWordOrSymbol)
            return true;
    }
    return false;
}

bool LineParser::atStop() const
{
    const Token &token = tok(p_);
    switch (token.kind) {
    case Token::Kind::eof:
    case Token::Kind::comment:
        return true;
    case Token::Kind::word:
        // Safe to dereference: had p_ been out of range, tok would have returned eof and this case
        // would not be reached.
        return inStopWords(*word(p_));
    case Token::Kind::sym:
        return inStopWords(token.text);
    default:
        return false;
    }
}

// Only looks: neither p_ nor a role changes. Words compare in lower case and symbols exactly, so
// {"%", "of"} matches "% OF". The expected words must therefore be given in lower case.
bool LineParser::matches(std::initializer_list<std::string_view> words, std::int64_t at) const
{
    std::int64_t index = at;
    for (auto expected : words) {
        if (index < 0 || index >= static_cast<std::int64_t>(t_.size()))
            return false;
        const Token &token = t_[static_cast<std::size_t>(index)];
        if (token.kind == Token::Kind::word) {
            if (*lower_[static_cast<std::size_t>(index)] != expected)
                return false;
        } else if (token.kind != Token::Kind::sym || token.text != expected) {
            return false;
        }
        ++index;
    }
    return true;
}

// All or nothing: on a partial match no token is marked and p_ stays put, so the caller can try
// another form from the same place.
bool LineParser::eat(std::initializer_list<std::string_view> words, Role role)
{
    if (!matches(words, p_))
        return false;
    for (std::size_t i = 0; i < words.size(); ++i)
        mark(p_ + static_cast<std::int64_t>(i), role);
    p_ += static_cast<std::int64_t>(words.size());
    return true;
}

Parse<bool> LineParser::expect(std::initializer_list<std::string_view> words)
{
    if (eat(words, Role::keyword))
        return true;
    std::string joined;
    for (auto w : words) {
        if (!joined.empty())
            joined += ' ';
        joined += w;
    }
    const Token &token = tok(p_);
    // Tells a line that simply stops too early from one with a wrong token here. A missing ")"
    // gives true at the end of the line and false before a number.
    const bool atEnd = token.kind == Token::Kind::eof || token.kind == Token::Kind::comment;
    return fail("Expected '" + joined + "'", atEnd);
}

Parse<bool> LineParser::finishLine()
{
    skipTrailingText();
    const Token &token = tok(p_);
    if (token.kind == Token::Kind::eof || token.kind == Token::Kind::comment)
        return true;
    return fail(unexpected());
}

// Works in two passes: the first consumes words one by one, the second looks ahead and consumes
// either everything up to the end or nothing.
void LineParser::skipTrailingText()
{
    // Prose words: every word before any value, only prose words after one.
    while (tok(p_).kind == Token::Kind::word) {
        if (sawValue_ && !isProseWord(p_))
            break;
        mark(p_, Role::text);
        ++p_;
    }

    // Plain trailing words up to the end: skipped only when none of them could mean something.
    std::int64_t end = p_;
    // Here p_ moves only if the scan reaches the end. When "foo 5" is left after a value and foo
    // is no prose word, the scan gives up at 5, p_ stays on foo and finishLine reports foo.
    for (;; ++end) {
        const Token &token = tok(end);
        if (token.kind == Token::Kind::eof || token.kind == Token::Kind::comment)
            break;
        if (token.kind != Token::Kind::word)
            return;
        // The word tables are asked with the lower-case form, but variables and units with the
        // text as typed.
        const std::string &lower = *word(end);
        if (contains(WordTables::conversionWords(), lower)
            || contains(WordTables::triggerWords(), lower)
            || contains(WordTables::constants(), lower) || variable(token.text)
            || Units::lookupWord(token.text, false, false)) {
            return;
        }
    }
    markRange(p_, end, Role::text);
    p_ = end;
}

// Words the error for the token at p_. It can also change a role: a trigger word that ends the
// line is marked as an operator.
CalcError LineParser::unexpected()
{
    const Token &token = tok(p_);
    switch (token.kind) {
    case Token::Kind::number:
        return CalcError("Missing operator before number");
    case Token::Kind::word: {
        const std::string &lower = *word(p_);
        // Tested first, so a trigger word with nothing after it asks for a value. With something
        // after it, it falls through to the messages below.
        if (contains(WordTables::triggerWords(), lower)) {
            const Token &next = tok(p_ + 1);
            if (next.kind == Token::Kind::eof || next.kind == Token::Kind::comment) {
                mark(p_, Role::op);
                return CalcError("Expected a value", true);
            }
        }
        if (contains(WordTables::functions(), lower) || variable(token.text)
            || contains(WordTables::constants(), lower)) {
            return CalcError("Missing operator before '" + token.text + "'");
        }
        return CalcError("Unexpected '" + token.text + "'");
    }
    case Token::Kind::sym:
        if (token.text == ")")
            return CalcError("Unmatched ')'");
        return CalcError("Unexpected '" + token.text + "'");
    case Token::Kind::other:
        return CalcError("Unexpected '" + token.text + "'");
    default:
        return CalcError("Unexpected input");
    }
}

// Indexes out of range are ignored, so callers may mark past the end of the line.
void LineParser::mark(std::int64_t index, Role role)
{
    if (index >= 0 && index < static_cast<std::int64_t>(roles_.size()))
        roles_[static_cast<std::size_t>(index)] = role;
}

// Covers `from` up to but not including `to`. In "km / h" the slash becomes an operator and both
// words units; "per" and numbers count as operators too, while a joining hyphen stays part of the
// unit.
void LineParser::markUnitTokens(std::int64_t from, std::int64_t to)
{
    for (std::int64_t i = from; i < to; ++i) {
        const Token &token = tok(i);
        const bool operatorLike = (token.kind == Token::Kind::sym && !isJoiningHyphen(i))
                                  || token.kind == Token::Kind::number
                                  || (token.kind == Token::Kind::word && *word(i) == "per");
        mark(i, operatorLike ? Role::op : Role::unit);
    }
}

void LineParser::markRange(std::int64_t from, std::int64_t to, Role role)
{
    for (std::int64_t i = from; i < to; ++i)
        mark(i, role);
}

// Must count exactly what eachHighlight adds, because appendHighlights sizes its fixed array by
// this number.
std::size_t LineParser::highlightCount() const
{
    const auto shown = static_cast<std::size_t>(std::count_if(
        t_.begin(), t_.end(), [](const Token &token) { return token.range.length > 0; }));
    return shown + quoted_.size();
}

// A comment token keeps its role whatever was marked; then a role set by the parser wins, then a
// default by kind, and an unmarked word stays text. Quoted tokens come last, so the highlights are
// not in line order: for `"note" 5` the 5 comes first.
template<class Add>
void LineParser::eachHighlight(std::int64_t offset, Add add) const
{
    for (std::size_t i = 0; i < t_.size(); ++i) {
        const Token &token = t_[i];
        if (token.range.length <= 0)
            continue;
        Role role = Role::text;
        if (token.kind == Token::Kind::comment) {
            role = Role::comment;
        } else if (roles_[i]) {
            role = *roles_[i];
        } else {
            if (token.isNumeric())
                role = Role::number;
            else if (token.kind == Token::Kind::sym)
                role = Role::op;
            else if (token.kind == Token::Kind::currency)
                role = Role::unit;
        }
        add(Highlight{{token.range.location + offset, token.range.length}, role});
    }
    for (const auto &token : quoted_)
        add(Highlight{{token.range.location + offset, token.range.length}, Role::comment});
}

std::vector<Highlight> LineParser::highlights(std::int64_t offset) const
{
    std::vector<Highlight> result;
    result.reserve(highlightCount());
    eachHighlight(offset, [&](const Highlight &highlight) { result.push_back(highlight); });
    return result;
}

// Adds to what `result` already holds. When a longer list lacks room, it reserves at least double
// the current size, so repeated appends do not copy it each time: 10 held and 3 added reserve 20,
// while 15 added reserve 25.
void LineParser::appendHighlights(std::int64_t offset, HighlightList &result) const
{
    const std::size_t added = highlightCount();
    // A few go in all at once, which the list may hold in its word, without making a block.
    if (result.size() + added <= HighlightList::largestInWord) {
        std::array<Highlight, HighlightList::largestInWord> few;
        std::size_t count = 0;
        eachHighlight(offset, [&](const Highlight &highlight) { few[count++] = highlight; });
        result.append(std::span<const Highlight>(few.data(), count));
        return;
    }
    // Room as inserting them all at once would make: a sheet keeps these lists for every line.
    if (result.capacity() < result.size() + added)
        result.reserve(result.size() + std::max(result.size(), added));
    eachHighlight(offset, [&](const Highlight &highlight) { result.push_back(highlight); });
}

} // namespace devev
