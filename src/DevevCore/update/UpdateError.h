#pragma once

#include <string>

namespace devev {

// The failure of one of the updater's own operations. The detail is for the log; the user sees
// the text the controller picks from the kind.
struct UpdateError
{
    enum class Kind {
        // A fetch or download did not deliver ("bad response", "HTTP 404", "no file").
        network,
        // A downloaded or staged artefact failed a check ("size", "sha256", "codesign", ...).
        verification,
        // Staging or installing failed ("mount", "copy", "space", "sibling copy").
        install,
        // An address whose scheme this run does not accept.
        notAllowedURL,
        // A file operation failed; the detail is the system's description.
        file,
    };
    Kind kind;
    std::string detail;

    static UpdateError network(std::string detail) { return {Kind::network, std::move(detail)}; }
    static UpdateError verification(std::string detail)
    {
        return {Kind::verification, std::move(detail)};
    }
    static UpdateError install(std::string detail) { return {Kind::install, std::move(detail)}; }
    static UpdateError notAllowedURL() { return {Kind::notAllowedURL, {}}; }
    static UpdateError file(std::string detail) { return {Kind::file, std::move(detail)}; }

    bool operator==(const UpdateError &) const = default;
};

} // namespace devev
