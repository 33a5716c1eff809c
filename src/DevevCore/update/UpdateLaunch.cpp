/*
 * Picks up what the last update attempt left behind and tidies up at launch. cleanUp leads: it
 * consumes the result file, has removeStaleSiblings clear old copies beside the application, and
 * calls removeDownloads unless the pending manifest names a newer build. UpdateResult converts
 * between the result file's JSON and a value. Content that is unreadable or malformed gives an
 * empty optional, not an error, so the launch goes on. removeStaleSiblings also serves
 * UpdateInstaller::stageSibling, which passes no trash operation.
 */
#include "update/UpdateLaunch.h"

#include "platform/FileBytes.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateMessages.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace devev {

namespace {

using Json = nlohmann::json;

// The parser stores non-negative integers as unsigned, so 52 takes the first branch and -1 the
// second. The unsigned test comes first because is_number_integer is true for both kinds.
// 9223372036854775808, one above the signed maximum, gives nothing and does not wrap to a negative
// number.
std::optional<std::int64_t> jsonInteger(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// A JSON number that is an integer exactly ("52" as text is not).
std::optional<std::int64_t> exactInteger(const Json &value)
{
    if (auto integer = jsonInteger(value))
        return integer;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The upper bound is excluded because 2^63 does not fit a signed 64-bit integer and
        // converting it would be undefined, while -2^63 fits. So 52.0 becomes 52, and 52.5 or 1e30
        // gives nothing.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -0x1p63
            && number < 0x1p63)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Works on the text alone and does not resolve links. "/Applications/./DEVEV.app/" becomes
// "/Applications/DEVEV.app"; the root "/" keeps its slash through the length test.
std::string standardized(const std::string &path)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.ends_with('/'))
        normal.pop_back();
    return normal;
}

} // namespace

std::string outcomeText(UpdateResult::Outcome outcome)
{
    switch (outcome) {
    case UpdateResult::Outcome::installed:
        return "installed";
    case UpdateResult::Outcome::failed:
        return "failed";
    case UpdateResult::Outcome::timeout:
        return "timeout";
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// Searches through outcomeText, so the two directions cannot drift apart. A new outcome has to be
// added to this list as well, or it will encode but not decode.
std::optional<UpdateResult::Outcome> outcomeFromText(std::string_view text)
{
    for (auto outcome : {UpdateResult::Outcome::installed, UpdateResult::Outcome::failed,
                         UpdateResult::Outcome::timeout})
        if (outcomeText(outcome) == text)
            return outcome;
    return std::nullopt;
}

std::optional<UpdateResult> UpdateResult::decode(std::string_view bytes)
{
    // The last argument turns parse exceptions off: malformed text yields a discarded value, which
    // is not an object and is refused by the next test.
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto field = [&](const char *key) -> const Json * {
        auto it = document.find(key);
        return it == document.end() ? nullptr : &*it;
    };
    const Json *outcome = field("outcome");
    const Json *from = field("from");
    const Json *to = field("to");
    const Json *reason = field("reason");
    if (!outcome || !from || !to || !reason || !outcome->is_string() || !reason->is_string())
        return std::nullopt;
    const auto parsedOutcome = outcomeFromText(outcome->get<std::string>());
    // Uses the strict reader, so 52.0 is refused here although exactInteger accepts it for the
    // pending manifest.
    const auto parsedFrom = jsonInteger(*from);
    const auto parsedTo = jsonInteger(*to);
    if (!parsedOutcome || !parsedFrom || !parsedTo)
        return std::nullopt;
    return UpdateResult{*parsedOutcome, *parsedFrom, *parsedTo, reason->get<std::string>()};
}

std::string UpdateResult::encode() const
{
    // Each inner pair begins with a string, which makes the library build an object and not an
    // array. reason has to be valid UTF-8, since dump throws on anything else.
    return Json{{"outcome", outcomeText(outcome)}, {"from", from}, {"to", to}, {"reason", reason}}
        .dump();
}

std::string UpdateResult::message() const
{
    return UpdateMessages::helperReason(reason);
}

namespace UpdateLaunch {

std::optional<std::string> readBookkeepingFile(const std::filesystem::path &updates,
                                               const std::string &name)
{
    auto bytes = platform::readRegularFileWithin(updates, name, largestBookkeepingFile);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::filesystem::path resultURL(const std::filesystem::path &updates)
{
    return updates / resultFileName;
}

std::filesystem::path logURL(const std::filesystem::path &updates)
{
    return updates / logFileName;
}

std::filesystem::path pendingManifestURL(const std::filesystem::path &updates)
{
    return updates / pendingManifestName;
}

// The version goes into the name as it is; the manifest's field check is what keeps slashes and
// control characters out of it. removeDownloads finds the image by its ".dmg" ending.
std::filesystem::path diskImageURL(const std::filesystem::path &updates, const std::string &version,
                                   std::int64_t build)
{
    return updates / ("DEVEV-" + version + "-" + std::to_string(build) + ".dmg");
}

std::optional<UpdateResult> cleanUp(const UpdateEnvironment &env)
{
    if (!env.bundlePath.ends_with(".app"))
        return std::nullopt;
    std::optional<UpdateResult> result;
    const std::filesystem::path resultFile = resultURL(env.updatesDirectory);
    if (const auto bytes = readBookkeepingFile(env.updatesDirectory, resultFileName)) {
        result = UpdateResult::decode(*bytes);
        std::error_code ignored;
        // Removed even when it did not decode, so a result is reported once and a broken file does
        // not come back at the next launch.
        std::filesystem::remove(resultFile, ignored);
        env.log.info("last update: " + (result ? outcomeText(result->outcome) : "unreadable"));
    }
    // The running bundle is passed as the one to keep, so it stays even if its own name carries
    // one of the prefixes.
    UpdateInstaller::removeStaleSiblings(
        std::filesystem::path(env.bundlePath).parent_path().string(), env.bundlePath, env.trashItem,
        env.log);

    // Starts false, so a pending manifest that is absent, malformed or without a whole build
    // number lets the downloads go. With build 52 running, a pending 53 keeps them and a pending
    // 52, already installed, does not.
    bool pendingIsNewer = false;
    if (const auto bytes = readBookkeepingFile(env.updatesDirectory, pendingManifestName)) {
        const Json pending = Json::parse(*bytes, nullptr, false);
        if (pending.is_object() && pending.contains("build"))
            if (const auto build = exactInteger(pending["build"]))
                pendingIsNewer = env.runningBuild < *build;
    }
    if (!pendingIsNewer)
        removeDownloads(env);
    return result;
}

void removeDownloads(const UpdateEnvironment &env)
{
    std::error_code error;
    // Paths are gathered first and deleted afterwards, because it is unspecified whether a running
    // directory iterator notices entries removed under it.
    std::vector<std::filesystem::path> doomed;
    for (const auto &item : std::filesystem::directory_iterator(env.updatesDirectory, error)) {
        const std::string name = item.path().filename().string();
        if (name.ends_with(".dmg") || name.starts_with("staging-") || name.starts_with("mnt-")
            || name == pendingManifestName)
            doomed.push_back(item.path());
    }
    // The error is overwritten on each round and not examined, so one item that cannot be deleted
    // does not hold up the rest.
    for (const auto &path : doomed)
        std::filesystem::remove_all(path, error);
}

} // namespace UpdateLaunch

void UpdateInstaller::removeStaleSiblings(const std::string &folder, const std::string &keeping,
                                          const UpdateEnvironment::TrashItem &trash,
                                          const UpdateLog &log)
{
    // Both sides of the later comparison are normalized, so a doubled or trailing slash in the
    // caller's path cannot make the kept application look like another one.
    const std::string kept = standardized(keeping);
    std::error_code error;
    std::vector<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(folder, error))
        names.push_back(item.path().filename().string());
    for (const std::string &name : names) {
        if (!name.ends_with(".app"))
            continue;
        const std::filesystem::path joined = std::filesystem::path(folder) / name;
        if (standardized(joined.string()) == kept)
            continue;
        if (name.starts_with(stagedSiblingPrefix)) {
            // A failed deletion is not reported; the name still matches, so the next call tries
            // again.
            std::filesystem::remove_all(joined, error);
        } else if (name.starts_with(previousSiblingPrefix) && trash) {
            // On failure the previous version stays where it is, and the loop goes on to the next
            // name.
            if (auto moved = trash(joined); !moved)
                log.error("couldn't move the previous version to the Trash: "
                          + moved.error().detail);
            else
                log.info("moved the previous version to the Trash");
        }
    }
}

} // namespace devev
