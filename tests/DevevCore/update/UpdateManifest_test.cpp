/*
 * Checks how a received manifest is proved genuine: the public key is judged first, then the JSON
 * is decoded, and the signature is checked against a signed text rebuilt from the decoded fields.
 * Because of that rebuilding, spacing and key order in the received document do not matter, while
 * a change to a signed field does. The tests alter either the manifest before signing or the
 * document after it, which decides whether the fields or the signature are at fault.
 */
#include "UpdateTestSupport.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

#include <functional>
#include <gtest/gtest.h>

namespace devev {
namespace {

using testing::sampleManifest;
using testing::signedJson;
using testing::testPublicKeyBase64;
using Error = UpdateVerificationError;
using Json = nlohmann::json;

std::string fromHex(std::string_view hex)
{
    std::string bytes;
    // Reads two digits at a time, so 9d becomes the byte 157. The bound drops an odd last digit
    // and lets an empty text through as no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

Expected<UpdateManifest, Error> verify(std::string_view bytes, bool allowFile = false)
{
    return UpdateSignatureVerifier{testPublicKeyBase64()}.verify(bytes, allowFile);
}

// Turns success into an empty value, so that one comparison checks both whether the call failed
// and why.
std::optional<Error> errorOf(const Expected<UpdateManifest, Error> &result)
{
    return result ? std::nullopt : std::optional(result.error());
}

// The message of this published vector is empty. Building the key pair from the seed and signing
// must give exactly these bytes, as Ed25519 signatures are deterministic.
TEST(UpdateSignature, Rfc8032TestVectorOne)
{
    const std::string secretSeed
        = fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const std::string publicKey
        = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string signature
        = fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33b"
                  "acc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const auto pair = updatecrypto::ed25519KeyPairFromSeed(secretSeed);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->publicKey, publicKey);
    EXPECT_EQ(updatecrypto::signEd25519(pair->secretKey, ""), signature);
    EXPECT_TRUE(updatecrypto::verifyEd25519(publicKey, signature, ""));
    EXPECT_FALSE(updatecrypto::verifyEd25519(publicKey, signature, "x"));
    std::string flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(updatecrypto::verifyEd25519(publicKey, flipped, ""));
}

TEST(UpdateManifest, SignedPayloadIsCanonical)
{
    UpdateManifest manifest = sampleManifest();
    // A quote and a backslash need escapes, but slashes are written plainly. In the notes, é stays
    // as UTF-8, the tab takes its short escape and the byte 1 a six-character one. Signatures
    // cover these exact bytes, so a change of form here would invalidate those already made.
    manifest.url = "https://h/a\"b\\c/d.dmg";
    manifest.notes = {"é", "tab\there", "nul\x01"};
    EXPECT_EQ(
        manifest.signedPayload(),
        "{\"build\":52,\"minimumMacOS\":\"13.0\",\"notes\":[\"é\",\"tab\\there\","
        "\"nul\\u0001\"],\"released\":\"16 December 2026\",\"sha256\":\""
            + std::string(64, 'a')
            + "\",\"size\":1234,\"url\":\"https://h/a\\\"b\\\\c/d.dmg\",\"version\":\"2.1\"}");
    manifest.notes.clear();
    EXPECT_NE(manifest.signedPayload().find("\"notes\":[]"), std::string::npos);
}

// The object with its keys in reverse order (nlohmann writes them sorted).
std::string reversedKeys(const Json &document)
{
    // Puts each pair in front of what is there, so keys a and b come out as b, a. The comma is
    // added only when out already holds something, which keeps one from trailing.
    std::string out;
    for (auto it = document.items().begin(); it != document.items().end(); ++it)
        out = "\"" + it.key() + "\":" + it.value().dump() + (out.empty() ? "" : ",") + out;
    return "{" + out + "}";
}

TEST(UpdateSignature, ReceivedFormDoesNotMatter)
{
    const Json document = signedJson(sampleManifest());
    std::string escapedSlashes = document.dump();
    // The replacement pushes the slash from at to at + 1, so the search resumes at at + 2; a
    // smaller step would find the same slash again and never end.
    for (std::size_t at = 0; (at = escapedSlashes.find('/', at)) != std::string::npos; at += 2)
        escapedSlashes.replace(at, 1, "\\/");
    std::string unicodeEscapes = document.dump();
    // Depends on an é in the sample notes: without one, find returns npos and replace throws.
    unicodeEscapes.replace(unicodeEscapes.find("é"), std::string("é").size(), "\\u00e9");
    Json extra = document;
    extra["channel"] = "beta";
    const std::vector<std::pair<const char *, std::string>> rows = {
        {"compact", document.dump()},
        {"indented", document.dump(4)},
        {"reordered", reversedKeys(document)},
        {"escaped slashes", escapedSlashes},
        {"unicode escapes", unicodeEscapes},
        {"extra key", extra.dump()},
        {"surrounding white space", "\n  " + document.dump() + " \r\n"},
    };
    for (const auto &[name, bytes] : rows) {
        const auto result = verify(bytes);
        ASSERT_TRUE(result) << name << ": " << bytes;
        EXPECT_EQ(result->notes, sampleManifest().notes) << name;
        EXPECT_EQ(result->url, sampleManifest().url) << name;
    }
}

TEST(UpdateSignature, AnyChangedContentFieldBreaksTheSignature)
{
    // These changes keep the fields well-formed but are made after signing. Upper-case hex is
    // accepted as a hash in itself, as a later test shows, but it alters the signed text and so
    // fails here.
    const std::vector<std::pair<const char *, std::function<void(Json &)>>> rows = {
        {"version", [](Json &j) { j["version"] = "2.2"; }},
        {"build", [](Json &j) { j["build"] = 53; }},
        {"minimumMacOS", [](Json &j) { j["minimumMacOS"] = "12.0"; }},
        {"url", [](Json &j) { j["url"] = "https://elsewhere/x.dmg"; }},
        {"sha256", [](Json &j) { j["sha256"] = std::string(64, 'b'); }},
        {"size", [](Json &j) { j["size"] = 1235; }},
        {"one note", [](Json &j) { j["notes"][1] = "Cafe fixes"; }},
        {"note order", [](Json &j) { std::swap(j["notes"][0], j["notes"][1]); }},
        {"released", [](Json &j) { j["released"] = "17 December 2026"; }},
        {"sha256 case", [](Json &j) { j["sha256"] = std::string(64, 'A'); }},
    };
    for (const auto &[name, change] : rows) {
        Json document = signedJson(sampleManifest());
        change(document);
        EXPECT_EQ(errorOf(verify(document.dump())), Error::badSignature) << name;
    }
}

TEST(UpdateSignature, KeyProblemsComeFirst)
{
    const std::string key = testPublicKeyBase64();
    const std::string document = signedJson(sampleManifest()).dump();
    const std::string key31 = updatecrypto::encodeBase64(std::string(31, '\1'));
    const std::string key33 = updatecrypto::encodeBase64(std::string(33, '\1'));
    // Two rows pair a bad key with text that is not JSON, and the key error must win. White space
    // is dropped around the key but refused inside it, and 31 or 33 bytes fail because an Ed25519
    // public key has 32. The !!!! replaces four characters, so the length stays right and only the
    // alphabet is wrong.
    const std::vector<std::tuple<const char *, std::string, std::string, std::optional<Error>>> rows
        = {
            {"spaces and a line break", "  " + key + "\n", document, std::nullopt},
            {"empty", "", document, Error::noPublicKey},
            {"blank", " \t\n", "not json", Error::noPublicKey},
            {"31 bytes", key31, "not json", Error::badPublicKey},
            {"33 bytes", key33, document, Error::badPublicKey},
            {"not base64", "!!!!" + key.substr(4), document, Error::badPublicKey},
            {"inner line break", key.substr(0, 20) + "\n" + key.substr(20), document,
             Error::badPublicKey},
        };
    for (const auto &[name, keyText, bytes, expected] : rows)
        EXPECT_EQ(errorOf(UpdateSignatureVerifier{keyText}.verify(bytes, false)), expected) << name;
}

TEST(UpdateSignature, UnreadableAndMissingSignatureDocuments)
{
    const Json good = signedJson(sampleManifest());
    const auto changed = [&](const std::function<void(Json &)> &change) {
        Json document = good;
        change(document);
        return document.dump();
    };
    std::string badSignature63 = updatecrypto::encodeBase64(std::string(63, '\7'));
    // A null signature counts as missing, as does one that is not base64, whereas a number makes
    // the document unreadable. Sixty-three bytes decode properly, so that signature is present but
    // bad. The large size is beyond a signed 64-bit integer and must not wrap round to a negative
    // one.
    const std::vector<std::tuple<const char *, std::string, Error>> rows = {
        {"not JSON", "{version", Error::unreadable},
        {"an array", "[1]", Error::unreadable},
        {"no released", changed([](Json &j) { j.erase("released"); }), Error::unreadable},
        {"build as text", changed([](Json &j) { j["build"] = "52"; }), Error::unreadable},
        {"build fraction", changed([](Json &j) { j["build"] = 52.5; }), Error::unreadable},
        {"size too large", changed([](Json &j) { j["size"] = 18446744073709551615ull; }),
         Error::unreadable},
        {"notes as text", changed([](Json &j) { j["notes"] = "one"; }), Error::unreadable},
        {"a null field", changed([](Json &j) { j["url"] = nullptr; }), Error::unreadable},
        {"signature a number", changed([](Json &j) { j["signature"] = 5; }), Error::unreadable},
        {"signature null", changed([](Json &j) { j["signature"] = nullptr; }),
         Error::missingSignature},
        {"no signature", changed([](Json &j) { j.erase("signature"); }), Error::missingSignature},
        {"signature not base64", changed([](Json &j) { j["signature"] = "***"; }),
         Error::missingSignature},
        {"signature of 63 bytes", changed([&](Json &j) { j["signature"] = badSignature63; }),
         Error::badSignature},
    };
    for (const auto &[name, bytes, expected] : rows)
        EXPECT_EQ(errorOf(verify(bytes)), expected) << name;
}

TEST(UpdateSignature, SignedButUnsoundFields)
{
    // Makes the change before signing, so the signature holds and a refusal has to come from the
    // field checks.
    const auto withSigned = [](const std::function<void(UpdateManifest &)> &change) {
        UpdateManifest manifest = sampleManifest();
        change(manifest);
        return signedJson(manifest).dump();
    };
    struct Row
    {
        const char *name;
        std::function<void(UpdateManifest &)> change;
        bool allowFile;
        bool passes;
    };
    // The version becomes part of the image's file name, where a slash would change the path. The
    // NUL row gives the length 4, since the literal would otherwise end at the NUL. A blank
    // version, upper-case hex and a capital scheme are accepted, and a file address passes only
    // when allowFile is set.
    const std::vector<Row> rows = {
        {"build 0", [](auto &m) { m.build = 0; }, false, false},
        {"size 0", [](auto &m) { m.size = 0; }, false, false},
        {"empty version", [](auto &m) { m.version = ""; }, false, false},
        {"blank version", [](auto &m) { m.version = "  "; }, false, true},
        {"version with a slash", [](auto &m) { m.version = "2.1/../x"; }, false, false},
        {"version with NUL", [](auto &m) { m.version = std::string("2\0.1", 4); }, false, false},
        {"version with a line feed", [](auto &m) { m.version = "2.1\n"; }, false, false},
        {"63 digits", [](auto &m) { m.sha256 = std::string(63, 'a'); }, false, false},
        {"not hex", [](auto &m) { m.sha256 = std::string(63, 'a') + "g"; }, false, false},
        {"upper-case hex", [](auto &m) { m.sha256 = std::string(64, 'F'); }, false, true},
        {"plain http", [](auto &m) { m.url = "http://h/x.dmg"; }, false, false},
        {"relative", [](auto &m) { m.url = "/devev/x.dmg"; }, false, false},
        {"capital scheme", [](auto &m) { m.url = "HTTPS://h/x.dmg"; }, false, true},
        {"space in address", [](auto &m) { m.url = "https://h/a b.dmg"; }, false, false},
        {"file refused", [](auto &m) { m.url = "file:///tmp/x.dmg"; }, false, false},
        {"file in test mode", [](auto &m) { m.url = "file:///tmp/x.dmg"; }, true, true},
        {"letter in minimum", [](auto &m) { m.minimumMacOS = "13.a"; }, false, false},
    };
    for (const Row &row : rows) {
        const auto result = verify(withSigned(row.change), row.allowFile);
        if (row.passes)
            EXPECT_TRUE(result) << row.name;
        else
            EXPECT_EQ(errorOf(result), Error::badFields) << row.name;
    }
}

TEST(UpdateSignature, ReturnsTheManifestAsDecoded)
{
    const Json document = signedJson(sampleManifest());
    const auto result = verify(document.dump());
    ASSERT_TRUE(result);
    UpdateManifest expected = sampleManifest();
    // The returned manifest keeps the signature as the text received, so the expected value has to
    // take it from the document before the two can be equal.
    expected.signature = document["signature"].get<std::string>();
    EXPECT_EQ(*result, expected);
}

} // namespace
} // namespace devev
