/*
 * Represents what a quantity measures as a row of exponents, so that multiplying quantities adds
 * exponents and raising to a power multiplies them. Two dimensions are equal when all the
 * exponents match, however they were formed. The arithmetic is constexpr, and the constants after
 * the struct use it to derive area, speed, force and the like from the base dimensions at compile
 * time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace devev {

// What a quantity measures: seven integer exponents in the order length, mass, time,
// temperature, data, angle, money.
struct Dimension
{
    // Zero by default, so Dimension{} equals Dimension::none.
    std::array<std::int64_t, 7> exps{};

    // Only declared here, since the struct is incomplete until its closing brace; the definitions
    // follow it.
    static const Dimension none;
    static const Dimension length;
    static const Dimension mass;
    static const Dimension time;
    static const Dimension temperature;
    static const Dimension data;
    static const Dimension angle;
    static const Dimension money;
    static const Dimension area;
    static const Dimension volume;
    static const Dimension speed;
    static const Dimension acceleration;
    static const Dimension frequency;
    static const Dimension force;
    static const Dimension energy;
    static const Dimension power;
    static const Dimension pressure;

    // n = −1 gives the inverse and n = 0 a plain number.
    constexpr Dimension raisedTo(std::int64_t n) const
    {
        Dimension result;
        for (std::size_t i = 0; i < exps.size(); ++i)
            result.exps[i] = exps[i] * n;
        return result;
    }

    constexpr Dimension operator*(const Dimension &other) const
    {
        Dimension result;
        for (std::size_t i = 0; i < exps.size(); ++i)
            result.exps[i] = exps[i] + other.exps[i];
        return result;
    }

    constexpr bool isNone() const
    {
        for (auto e : exps) {
            if (e != 0)
                return false;
        }
        return true;
    }

    // The dimension's word in messages: "length", "data size", "a plain number", ...
    std::string_view name() const;

    constexpr bool operator==(const Dimension &) const = default;
};

inline constexpr Dimension Dimension::none{};
inline constexpr Dimension Dimension::length{{1, 0, 0, 0, 0, 0, 0}};
inline constexpr Dimension Dimension::mass{{0, 1, 0, 0, 0, 0, 0}};
inline constexpr Dimension Dimension::time{{0, 0, 1, 0, 0, 0, 0}};
inline constexpr Dimension Dimension::temperature{{0, 0, 0, 1, 0, 0, 0}};
inline constexpr Dimension Dimension::data{{0, 0, 0, 0, 1, 0, 0}};
inline constexpr Dimension Dimension::angle{{0, 0, 0, 0, 0, 1, 0}};
inline constexpr Dimension Dimension::money{{0, 0, 0, 0, 0, 0, 1}};
// From here on each constant is computed from ones defined above it, and must stay below them to
// be a constant expression.
inline constexpr Dimension Dimension::area = Dimension::length.raisedTo(2);
inline constexpr Dimension Dimension::volume = Dimension::length.raisedTo(3);
inline constexpr Dimension Dimension::speed = Dimension::length * Dimension::time.raisedTo(-1);
inline constexpr Dimension Dimension::acceleration
    = Dimension::length * Dimension::time.raisedTo(-2);
inline constexpr Dimension Dimension::frequency = Dimension::time.raisedTo(-1);
// In length, mass, time: mass {0, 1, 0} and acceleration {1, 0, −2} add up to {1, 1, −2}. Energy
// is then {2, 1, −2}, power {2, 1, −3} and pressure {−1, 1, −2}.
inline constexpr Dimension Dimension::force = Dimension::mass * Dimension::acceleration;
inline constexpr Dimension Dimension::energy = Dimension::force * Dimension::length;
inline constexpr Dimension Dimension::power = Dimension::energy * Dimension::time.raisedTo(-1);
inline constexpr Dimension Dimension::pressure = Dimension::force * Dimension::area.raisedTo(-1);

} // namespace devev
