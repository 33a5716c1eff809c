#pragma once

#include "support/Expected.h"
#include "update/UpdateError.h"

#include <cstddef>
#include <filesystem>
#include <string>

// The application folder's seal, "Contents/_CodeSignature/CodeResources": a JSON list of every
// file in the folder with its SHA-256 and executable bit. It proves the folder is whole and
// unchanged since it was sealed; that it is the maker's own comes from the signed manifest,
// whose digest covers the image the folder came in.
namespace devev::BundleSeal {

inline constexpr char sealPath[] = "Contents/_CodeSignature/CodeResources";
// The largest seal read: a line of some hundred bytes for each of the folder's files.
inline constexpr std::size_t largestSealFile = 64 * 1024 * 1024;

// Writes the seal for everything now in the folder (an earlier seal is replaced).
Expected<bool, UpdateError> seal(const std::filesystem::path &bundle);

// Walks the whole folder without following links: every file must be listed with its digest and
// executable bit, nothing more may be there, and links or special files fail the check.
Expected<bool, UpdateError> verify(const std::filesystem::path &bundle);

} // namespace devev::BundleSeal
