// devev-pack: the maker's side of updates. It makes signing keys, signs manifests with the same
// canonical encoder the application verifies with, seals application folders and packs them into
// images.

#include "platform/FileBytes.h"
#include "update/BundleInfo.h"
#include "update/BundleSeal.h"
#include "update/DiskImage.h"
#include "update/PropertyList.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"
#include "update/UpdateRules.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace devev;

namespace {

// Runs one subcommand per call: main picks a table entry by argv[1], parseArguments sorts the
// remaining words into options, flags and plain words, and the chosen handler turns them into an
// exit code. Handlers share no state in memory; they meet through files, so the seed keygen writes
// is what sign-manifest reads back. Signing ends by verifying its own result before anything is
// published. Changing a bundle's version ends by sealing it, since the seal has to be made over
// the final contents.
constexpr char usage[] = R"(usage:
  devev-pack keygen SECRET-FILE
      makes a key pair; the secret seed goes to SECRET-FILE (new, mode 0600), the public key
      (base64) to standard output
  devev-pack sign-manifest --secret SECRET-FILE --version TEXT --build N --minimum VERSION
             --url ADDRESS --image IMAGE [--released TEXT] [--note TEXT]... [--output FILE]
      writes the signed manifest of IMAGE (its size and SHA-256 are computed)
  devev-pack verify-manifest --key PUBLIC-KEY [--allow-file] MANIFEST
  devev-pack seal BUNDLE
  devev-pack verify-seal BUNDLE
  devev-pack image BUNDLE IMAGE
      packs BUNDLE (e.g. build/DEVEV.app) into IMAGE (DEVEV-<version>-<build>.dmg)
  devev-pack set-version BUNDLE VERSION BUILD
      relabels BUNDLE's Info.plist and seals it again
)";

// Exit code 1 means the command was understood but could not be done; usageError returns 2 for a
// malformed command line, so scripts can tell the two apart. Messages go to standard error, which
// keeps standard output free for a key or a manifest.
int fail(const std::string &message)
{
    std::cerr << "devev-pack: " << message << "\n";
    return 1;
}

int usageError()
{
    std::cerr << usage;
    return 2;
}

// "--name value" options and the words that are not options, in order.
struct Arguments
{
    // Keys keep their leading dashes, as in "--note". A multimap lets an option be repeated, which
    // the notes of a manifest rely on.
    std::multimap<std::string, std::string> options;
    std::vector<std::string> flags;
    std::vector<std::string> words;

    std::optional<std::string> option(const std::string &name) const
    {
        auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional(it->second);
    }
    bool flag(const std::string &name) const
    {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
};

// Sorts the words after the command. The flags parameter lists the names that take no value; any
// other word starting with "--" takes the next word as its value. With "--allow-file" listed,
// "--key K --allow-file M" gives the option --key = K, one flag and the word M. Names are not
// checked here, so each handler looks up what it needs.
std::optional<Arguments> parseArguments(int argc, char **argv, std::vector<std::string> flags)
{
    Arguments parsed;
    // argv[0] is the program and argv[1] the command, so the arguments proper start at 2.
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.starts_with("--")) {
            parsed.words.push_back(word);
        } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
            parsed.flags.push_back(word);
        } else if (i + 1 < argc) {
            // The value is taken as it stands, even if it begins with "--", and the increment
            // keeps it from being read again as a word.
            parsed.options.emplace(word, argv[++i]);
        } else {
            // An option at the very end has no value to take, and main answers with the usage
            // text.
            return std::nullopt;
        }
    }
    return parsed;
}

// Accepts a decimal number only if it fills the whole text: "12" gives 12 and "-3" gives -3, while
// "", "12a", " 12", "+12" and values beyond 64 bits give nothing.
std::optional<std::int64_t> integer(const std::string &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is not a digit, so the end pointer must
    // be compared too, or "12a" would pass as 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int keygen(const Arguments &args)
{
    if (args.words.size() != 1)
        return usageError();
    const auto pair = updatecrypto::generateEd25519KeyPair();
    // The first 32 bytes of the secret key are the seed, from which readSecret can rebuild the
    // whole pair, so nothing more needs storing.
    const std::string seed = updatecrypto::encodeBase64(pair.secretKey.substr(0, 32)) + "\n";
    // O_EXCL makes the call fail if the file exists, so an earlier key is never overwritten. Mode
    // 0600 applies from creation, leaving no moment when others could open the file.
    const int fd = ::open(args.words[0].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(args.words[0] + ": " + std::strerror(errno));
    const bool written = ::write(fd, seed.data(), seed.size()) == ssize_t(seed.size());
    // close runs first in the condition so that the descriptor is released even after a failed
    // write, and an error reported only on closing still counts.
    if (::close(fd) != 0 || !written)
        return fail(args.words[0] + ": cannot write");
    // The public key is printed only once the seed is stored, so no key is handed out whose secret
    // half was lost.
    std::cout << updatecrypto::encodeBase64(pair.publicKey) << "\n";
    return 0;
}

// Far above what a key's seed or a manifest takes.
constexpr std::size_t largestTextInput = 1024 * 1024;

// Rebuilds the pair from a file made by keygen. An unreadable file and text that does not decode
// both give nothing, so the caller reports them with one message.
std::optional<updatecrypto::Ed25519KeyPair> readSecret(const std::string &file)
{
    auto text = platform::readFileBytes(file, largestTextInput);
    if (!text)
        return std::nullopt;
    // keygen ends the file with a newline, which is not part of the base64 text. The cast matters
    // because isspace is undefined for negative char values.
    while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back())))
        text->pop_back();
    const auto seed = updatecrypto::decodeBase64(*text);
    return seed ? updatecrypto::ed25519KeyPairFromSeed(*seed) : std::nullopt;
}

// Fills every manifest field first, then signs the payload built from them, then verifies, then
// writes. A field set after signedPayload() would not be covered by the signature.
int signManifest(const Arguments &args)
{
    const auto secretFile = args.option("--secret");
    const auto version = args.option("--version");
    const auto build = args.option("--build");
    const auto minimum = args.option("--minimum");
    const auto url = args.option("--url");
    const auto image = args.option("--image");
    if (!secretFile || !version || !build || !minimum || !url || !image || !args.words.empty())
        return usageError();
    const auto pair = readSecret(*secretFile);
    if (!pair)
        return fail(*secretFile + ": not a secret key made by keygen");
    UpdateManifest manifest;
    manifest.version = *version;
    // A build that is not a number becomes 0, which the verification below turns down because
    // builds start at 1.
    manifest.build = integer(*build).value_or(0);
    manifest.minimumMacOS = *minimum;
    manifest.url = *url;
    manifest.released = args.option("--released").value_or("");
    // Equal keys in a multimap keep their insertion order, so the notes appear in the order given
    // on the command line.
    for (auto [it, end] = args.options.equal_range("--note"); it != end; ++it)
        manifest.notes.push_back(it->second);
    struct stat status;
    // Size and digest are both taken from the image on disk, not from the command line, so the
    // image must be final before signing.
    if (::stat(image->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return fail(*image + ": not a file");
    manifest.size = status.st_size;
    auto digest = UpdateRules::sha256Hex(*image);
    if (!digest)
        return fail(*image + ": " + digest.error().message());
    manifest.sha256 = *digest;
    const auto signature = updatecrypto::signEd25519(pair->secretKey, manifest.signedPayload());
    const std::string bytes = manifest.published(updatecrypto::encodeBase64(*signature));
    // Check what we are about to publish exactly as the application will.
    const auto check = UpdateSignatureVerifier{updatecrypto::encodeBase64(pair->publicKey)}.verify(
        bytes, manifest.url.starts_with("file:"));
    if (!check)
        return fail("the manifest would not verify (its fields: build and size at least 1, a "
                    "version without '/', an https address, a minimum like 13.0)");
    if (const auto output = args.option("--output")) {
        if (!platform::writeFileAtomically(*output, bytes))
            return fail(*output + ": cannot write");
    } else {
        std::cout << bytes;
    }
    return 0;
}

int verifyManifest(const Arguments &args)
{
    const auto key = args.option("--key");
    if (!key || args.words.size() != 1)
        return usageError();
    const auto bytes = platform::readFileBytes(args.words[0], largestTextInput);
    if (!bytes)
        return fail(args.words[0] + ": cannot read");
    const auto result = UpdateSignatureVerifier{*key}.verify(*bytes, args.flag("--allow-file"));
    if (!result) {
        // Indexed by the numeric value of the verifier's error, so the order and number of names
        // must match that enumeration; a new error there needs a name here at the same position.
        static constexpr const char *names[] = {"noPublicKey",      "badPublicKey", "unreadable",
                                                "missingSignature", "badSignature", "badFields"};
        return fail(std::string("not verified: ") + names[static_cast<int>(result.error())]);
    }
    std::cout << "verified: version " << result->version << ", build " << result->build << "\n";
    return 0;
}

int sealBundle(const Arguments &args)
{
    if (args.words.size() != 1)
        return usageError();
    const auto result = BundleSeal::seal(args.words[0]);
    return result ? 0 : fail(result.error().detail);
}

int verifySeal(const Arguments &args)
{
    if (args.words.size() != 1)
        return usageError();
    const auto result = BundleSeal::verify(args.words[0]);
    if (!result)
        return fail("seal not valid: " + result.error().detail);
    std::cout << "sealed: " << args.words[0] << "\n";
    return 0;
}

int makeImage(const Arguments &args)
{
    if (args.words.size() != 2)
        return usageError();
    const auto result = DiskImage::create(args.words[0], args.words[1]);
    return result ? 0 : fail(result.error().detail);
}

// Rewrites the property list with two changed entries, then seals the bundle. If sealing fails,
// the new version is already on disk and the command returns 1.
int setVersion(const Arguments &args)
{
    // The build is only checked to be an integer; the text itself is stored later, so "007" stays
    // "007".
    if (args.words.size() != 3 || !integer(args.words[2]))
        return usageError();
    const std::filesystem::path plistPath
        = std::filesystem::path(args.words[0]) / "Contents/Info.plist";
    const auto bytes = platform::readFileBytes(plistPath, plist::largestFile);
    const auto dictionary = bytes ? plist::parse(*bytes) : std::nullopt;
    if (!dictionary)
        return fail(plistPath.string() + ": not a property list");
    std::map<std::string, std::string> texts;
    // Other entries are carried over as text. One without a value is left out of the rewritten
    // list.
    for (const auto &[key, value] : *dictionary)
        if (value)
            texts[key] = *value;
    texts["CFBundleShortVersionString"] = args.words[1];
    texts["CFBundleVersion"] = args.words[2];
    if (!platform::writeFileAtomically(plistPath, plist::write(texts)))
        return fail(plistPath.string() + ": cannot write");
    ::chmod(plistPath.c_str(), 0644);
    // Must come after the list is written and its mode set, so that the seal is made from the
    // bundle as it will ship.
    const auto sealed = BundleSeal::seal(args.words[0]);
    return sealed ? 0 : fail(sealed.error().detail);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usageError();
    const std::string command = argv[1];
    struct Command
    {
        const char *name;
        std::vector<std::string> flags;
        std::function<int(const Arguments &)> run;
    };
    // A new command needs an entry here and a paragraph in the usage text. Its flags must be
    // listed, or the parser would take the word after a flag as its value.
    const Command commands[] = {
        {"keygen", {}, keygen},
        {"sign-manifest", {}, signManifest},
        {"verify-manifest", {"--allow-file"}, verifyManifest},
        {"seal", {}, sealBundle},
        {"verify-seal", {}, verifySeal},
        {"image", {}, makeImage},
        {"set-version", {}, setVersion},
    };
    for (const Command &entry : commands) {
        if (command != entry.name)
            continue;
        const auto args = parseArguments(argc, argv, entry.flags);
        return args ? entry.run(*args) : usageError();
    }
    return usageError();
}
