// Reads arbitrary bytes as the updater's small documents: by the first byte, an update manifest
// (decoded, verified, and its canonical payload read back), a swap result file, or an
// Info.plist. Any crash, sanitizer report, hang, or a payload that does not read back as the
// same fields is a finding.

#include "update/PropertyList.h"
#include "update/UpdateLaunch.h"
#include "update/UpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace devev;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        static const UpdateSignatureVerifier verifier{
            "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="};
        (void)verifier.verify(bytes, data[0] & 4);
        const auto manifest = UpdateManifest::decode(bytes);
        if (!manifest)
            return 0;
        // The canonical payload is itself a manifest document with the same content.
        const auto again = UpdateManifest::decode(manifest->signedPayload());
        UpdateManifest unsigned_ = *manifest;
        unsigned_.signature.reset();
        if (!again || !(*again == unsigned_))
            std::abort();
        return 0;
    }
    case 1:
        (void)UpdateResult::decode(bytes);
        return 0;
    default:
        (void)plist::parse(bytes);
        return 0;
    }
}
