// Lexes and parses one arbitrary line in a full environment (named values, a custom unit, the
// previous line's value, rate tables). Any crash, sanitizer report or hang is a finding.

#include "FuzzSetup.h"
#include "parser/Lexer.h"
#include "parser/LineParser.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace devev;

// The names, unit and context that each input is parsed against, built once and then const, so
// that no input can change them for the next.
struct Fixture
{
    EvalContext ctx = fuzzing::makeContext();
    VariableMap variables;
    CustomUnitMap customUnits;

    Fixture()
    {
        variables.emplace("x", Quantity::number(4));
        variables.emplace("hourly rate", Value(Quantity(65, CompoundUnit(Units::unit("USD"), 1))));
        variables.emplace("paris", Value::fromBool(true));
        // One definition goes under two keys, so singular and plural reach the same unit. The
        // factor is in metres: 3 furlongs are 603.504 m.
        auto furlong
            = std::make_shared<const UnitDef>("custom:furlong", "furlong", "furlong", "furlong",
                                              Dimension::length, UnitKind::linear(201.168));
        customUnits.emplace("furlong", furlong);
        customUnits.emplace("furlongs", furlong);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Fixture fixture;
    const std::u16string line = fuzzing::decodeLine(data, size);
    // Bit 0 of the first byte already chose the encoding in decodeLine; the next three bits choose
    // options here. A first byte of 6 (binary 110) means UTF-8, month first, with a continuation
    // and without pint.
    const bool monthFirst = size > 0 && (data[0] & 2);
    const bool continues = size > 0 && (data[0] & 4);
    const bool pint = size > 0 && (data[0] & 8);

    std::vector<Token> tokens = Lexer::lex(line, monthFirst);
    std::optional<Value> continuation;
    if (continues) {
        continuation = Value(Quantity::number(100));
        Token injected;
        injected.kind = Token::Kind::injected;
        injected.spaceBefore = true;
        // Zero length at the first token's start, so the injected token covers none of the line's
        // text. front() needs a token to be there, even for an empty line.
        injected.range = {tokens.front().range.location, 0};
        tokens.insert(tokens.begin(), injected);
    }
    LineEnv env{fixture.ctx,
                fixture.variables,
                Quantity::number(7),
                3,
                [](std::int64_t n) -> LineLookup {
                    if (n == 1)
                        return Calc<Value>(Value(Quantity::number(10)));
                    return Calc<Value>(Unexpected<CalcError>{CalcError("broken")});
                },
                5,
                pint,
                fixture.customUnits,
                continuation,
                line};
    LineParser parser(std::move(tokens), std::move(env));
    auto result = parser.parseLine();
    auto highlights = parser.highlights(17);
    (void)result;
    (void)highlights;
    return 0;
}
