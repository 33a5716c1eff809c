/*
 * Turns the bytes of an update manifest into a value whose signature and fields have been checked.
 * UpdateSignatureVerifier::verify leads: it prepares the public key, has decode read the JSON,
 * checks the signature over the text signedPayload rebuilds, and applies fieldsAreSound last.
 * decode by itself checks presence and types, not the signature or the ranges. A new signed field
 * has to be added to decode, published and signedPayload alike.
 */
#include "update/UpdateManifest.h"

#include "support/JsonText.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateRules.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace devev {

namespace {

using Json = nlohmann::json;

// A value of another type is treated like an absent key, so callers have one failure to handle.
std::optional<std::string> stringField(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// JSON integers in the signed 64-bit range only: no fractions, no exponents, nothing larger.
std::optional<std::int64_t> integerField(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    // is_number_integer is also true for unsigned values, so these are excluded here and get their
    // range check below. A number written as 52.0 is stored as floating point and passes neither
    // test.
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// One entry that is not a string refuses the whole list; an empty array is a valid empty list.
std::optional<std::vector<std::string>> stringListField(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    list.reserve(it->size());
    for (const Json &item : *it) {
        if (!item.is_string())
            return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

// Empty text passes, so the caller checks the length as well. Taking unsigned char matters because
// isxdigit is undefined for negative values.
bool isHexDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The version becomes part of a file name ("DEVEV-<version>-<build>.dmg"), so it must not be able
// to name another folder or cut the name short.
bool isSafeVersionText(std::string_view version)
{
    return std::none_of(version.begin(), version.end(),
                        [](unsigned char c) { return c == '/' || c < 0x20 || c == 0x7F; });
}

// Runs after the signature check, on values decode has already typed. The lower limit of 1 for
// size is also what lets verifyDownload use -1 for a file it cannot examine.
bool fieldsAreSound(const UpdateManifest &manifest, bool allowFileURL)
{
    if (manifest.build < 1 || manifest.size < 1)
        return false;
    if (manifest.version.empty() || !isSafeVersionText(manifest.version))
        return false;
    if (manifest.sha256.size() != 64 || !isHexDigits(manifest.sha256))
        return false;
    const auto scheme = addressScheme(manifest.url);
    if (!scheme || !(*scheme == "https" || (allowFileURL && *scheme == "file")))
        return false;
    // The minimum system version only has to parse; whether this machine meets it is not decided
    // here.
    return UpdateRules::parseVersion(manifest.minimumMacOS).has_value();
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isAllowedInAddress(unsigned char c)
{
    // The percent sign is left out on purpose of this set: addressScheme accepts it only together
    // with two hex digits. Spaces, quotation marks and control characters are refused.
    static constexpr std::string_view others = ":/?#[]@!$&'()*+,;=";
    return isUnreserved(c) || others.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::optional<std::string> addressScheme(std::string_view address)
{
    // scheme := ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(address[0]))
        return std::nullopt;
    std::string scheme;
    for (unsigned char c : address.substr(0, colon)) {
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
        scheme += static_cast<char>(std::tolower(c));
    }
    for (std::size_t i = colon + 1; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c == '%') {
            // Both digits have to lie inside the text, so an address ending in "%2" is refused
            // before anything past its end is read.
            if (i + 2 >= address.size() || !std::isxdigit(address[i + 1])
                || !std::isxdigit(address[i + 2]))
                return std::nullopt;
            // Skips the two digits; the loop's own step then moves past the second one.
            i += 2;
        } else if (!isAllowedInAddress(c)) {
            return std::nullopt;
        }
    }
    return scheme;
}

Expected<UpdateManifest, UpdateVerificationError> UpdateManifest::decode(std::string_view bytes)
{
    const auto unreadable = fail(UpdateVerificationError::unreadable);
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_object())
        return unreadable;
    UpdateManifest manifest;
    auto version = stringField(document, "version");
    auto build = integerField(document, "build");
    auto minimumMacOS = stringField(document, "minimumMacOS");
    auto url = stringField(document, "url");
    auto sha256 = stringField(document, "sha256");
    auto size = integerField(document, "size");
    auto notes = stringListField(document, "notes");
    auto released = stringField(document, "released");
    // A single absent or mistyped field makes the whole manifest unreadable. Empty strings pass
    // here and are left to fieldsAreSound, which refuses them where they matter.
    if (!version || !build || !minimumMacOS || !url || !sha256 || !size || !notes || !released)
        return unreadable;
    manifest.version = std::move(*version);
    manifest.build = *build;
    manifest.minimumMacOS = std::move(*minimumMacOS);
    manifest.url = std::move(*url);
    manifest.sha256 = std::move(*sha256);
    manifest.size = *size;
    manifest.notes = std::move(*notes);
    manifest.released = std::move(*released);
    // An absent or null signature still decodes, which lets verify report missingSignature. A
    // signature of another type makes the manifest unreadable.
    auto signature = document.find("signature");
    if (signature != document.end() && !signature->is_null()) {
        if (!signature->is_string())
            return unreadable;
        manifest.signature = signature->get<std::string>();
    }
    return manifest;
}

std::string UpdateManifest::published(const std::string &signatureBase64) const
{
    const nlohmann::json document
        = {{"version", version}, {"build", build},       {"minimumMacOS", minimumMacOS},
           {"url", url},         {"sha256", sha256},     {"size", size},
           {"notes", notes},     {"released", released}, {"signature", signatureBase64}};
    // The indentation and line break do not affect the signature, because the verifier rebuilds
    // the signed text from the decoded values and not from these bytes.
    return document.dump(2) + "\n";
}

// Builds compact JSON with the keys in alphabetical order and without the signature, which cannot
// cover itself. These exact bytes are what gets signed: a change to the order, spacing or quoting
// would invalidate signatures already made. Notes "a" and "b" come out as "notes":["a","b"], in
// list order.
std::string UpdateManifest::signedPayload() const
{
    std::string out = "{\"build\":" + std::to_string(build);
    out += ",\"minimumMacOS\":";
    json::appendQuoted(out, minimumMacOS);
    out += ",\"notes\":[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0)
            out += ',';
        json::appendQuoted(out, notes[i]);
    }
    out += "],\"released\":";
    json::appendQuoted(out, released);
    out += ",\"sha256\":";
    json::appendQuoted(out, sha256);
    out += ",\"size\":" + std::to_string(size);
    out += ",\"url\":";
    json::appendQuoted(out, url);
    out += ",\"version\":";
    json::appendQuoted(out, version);
    out += '}';
    return out;
}

// Problems with the key are reported before the manifest is looked at, so a badly configured build
// is not mistaken for a bad manifest.
Expected<UpdateManifest, UpdateVerificationError>
UpdateSignatureVerifier::verify(std::string_view bytes, bool allowFileURL) const
{
    using Error = UpdateVerificationError;
    std::string_view keyText = publicKeyBase64;
    // Blanks around the key, such as a line break from a settings file, are trimmed on the view
    // without copying. A key of blanks alone counts as no key.
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!keyText.empty() && isBlank(keyText.front()))
        keyText.remove_prefix(1);
    while (!keyText.empty() && isBlank(keyText.back()))
        keyText.remove_suffix(1);
    if (keyText.empty())
        return fail(Error::noPublicKey);
    const auto key = updatecrypto::decodeBase64(keyText);
    if (!key || !updatecrypto::isEd25519PublicKey(*key))
        return fail(Error::badPublicKey);

    auto manifest = UpdateManifest::decode(bytes);
    if (!manifest)
        return manifest.failure();
    // A signature that is not valid base64 ends up empty like an absent one, and both are reported
    // as missingSignature.
    const auto signature
        = manifest->signature ? updatecrypto::decodeBase64(*manifest->signature) : std::nullopt;
    if (!signature)
        return fail(Error::missingSignature);
    // The payload comes from the decoded fields, so unknown extra keys in the JSON neither break
    // the signature nor reach the result.
    if (!updatecrypto::verifyEd25519(*key, *signature, manifest->signedPayload()))
        return fail(Error::badSignature);
    // Coming after the signature check, badFields means that a correctly signed manifest carries
    // values this program does not accept.
    if (!fieldsAreSound(*manifest, allowFileURL))
        return fail(Error::badFields);
    return manifest;
}

} // namespace devev
