/*
 * Packs a folder into a gzip-compressed tar and unpacks such a tar into a mount folder. On the way
 * in, attach() loads the image and attachBytes() opens the mount folder; extract() then loops over
 * header, checks and data, all drawn from one GzipStream. Its position is shared state: each step
 * must consume exactly its own bytes, padding included, or the next header is read from the wrong
 * place. Names are resolved one part at a time from the root descriptor. create() goes the other
 * way, and its header() writes the form that readHeader() accepts.
 */
#include "update/DiskImage.h"

#include "platform/FileBytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace devev::DiskImage {

namespace {

constexpr std::size_t blockSize = 512;
// After the end of the archive only zero padding may follow, and not much of it.
constexpr std::uint64_t maxTrailingBytes = 1 << 20;

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    { }
    Fd(Fd &&other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    { }
    // Swapping hands the old descriptor to `other`, which closes it when it is destroyed. In
    // openFolder(), `next` thus holds the parent folder after the assignment and closes it at the
    // end of the round.
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Inflates one gzip member from memory, on demand.
class GzipStream
{
public:
    explicit GzipStream(std::string_view compressed)
        : compressed_(compressed)
    {
        // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its CRC and
        // length. If this fails, ok_ stays false and step() never calls inflate().
        ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipStream() { inflateEnd(&stream_); }
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    // Fills the buffer completely; false (with `error()`) when the stream ends early or is damaged.
    bool read(char *buffer, std::size_t size)
    {
        std::size_t filled = 0;
        while (filled < size) {
            if (ended_)
                return fail("the image ends early");
            const std::size_t got = step(buffer + filled, size - filled);
            if (!ok_)
                return false;
            filled += got;
        }
        return true;
    }

    // Reads to the end of the stream, which must hold only zero bytes, at most `limit` of them.
    bool drainZeros(std::uint64_t limit)
    {
        std::array<char, 4096> buffer;
        std::uint64_t seen = 0;
        // The loop must run until ended_ is set even if no padding is left: inflate() can hand out
        // the last byte before it has read the gzip trailer, and only Z_STREAM_END shows that the
        // CRC and length matched.
        while (!ended_) {
            const std::size_t got = step(buffer.data(), buffer.size());
            if (!ok_)
                return false;
            seen += got;
            if (seen > limit)
                return fail("too much padding after the archive");
            if (std::any_of(buffer.begin(), buffer.begin() + got, [](char c) { return c != 0; }))
                return fail("data follows the end of the archive");
        }
        return true;
    }

    const std::string &error() const { return error_; }

private:
    // One round of inflation into the buffer; the number of bytes it produced.
    std::size_t step(char *buffer, std::size_t size)
    {
        if (!ok_)
            return 0;
        // zlib counts input in a uInt, so a larger image is handed over in pieces, each once the
        // last is used up. fed_ counts the bytes handed over, not those already inflated.
        if (stream_.avail_in == 0 && fed_ < compressed_.size()) {
            const std::size_t rest = compressed_.size() - fed_;
            stream_.next_in
                = reinterpret_cast<Bytef *>(const_cast<char *>(compressed_.data() + fed_));
            stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(rest, UINT_MAX));
            fed_ += stream_.avail_in;
        }
        stream_.next_out = reinterpret_cast<Bytef *>(buffer);
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        const uInt before = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t got = before - stream_.avail_out;
        if (status == Z_STREAM_END) {
            ended_ = true;
            // Gzip allows several members in a row, but one is the rule here: at its end no input
            // may remain, neither with zlib nor still unfed.
            if (stream_.avail_in != 0 || fed_ != compressed_.size())
                fail("data follows the compressed image");
        } else if (status == Z_BUF_ERROR && stream_.avail_in == 0) {
            // Z_BUF_ERROR means that no progress was possible. Input was refilled above, so an
            // empty avail_in here means the compressed bytes ran out before the stream ended.
            fail("the compressed image is cut short");
        } else if (status != Z_OK) {
            fail("the image is not valid gzip data");
        }
        return got;
    }

    // Keeps the first reason and clears ok_ for good, after which step() does nothing. It returns
    // false so that callers can return its result directly.
    bool fail(const char *why)
    {
        if (error_.empty())
            error_ = why;
        ok_ = false;
        return false;
    }

    // A view, not a copy: the image bytes must outlive the stream.
    std::string_view compressed_;
    z_stream stream_{};
    std::size_t fed_ = 0;
    bool ok_ = false;
    bool ended_ = false;
    std::string error_;
};

// An octal field of a tar header: digits, then blanks or NULs; nothing for anything else
// (base-256 numbers included).
std::optional<std::uint64_t> octalField(const char *field, std::size_t width)
{
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        // Tested before the multiplication by 8, which could otherwise wrap around.
        if (value > (UINT64_MAX >> 3))
            return std::nullopt;
        // For "0000755" the last steps are 7, then 7 * 8 + 5 = 61, then 61 * 8 + 5 = 493, which is
        // 0755.
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    if (digits == 0)
        return std::nullopt;
    for (; i < width; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    return value;
}

// A field filled to its full width has no closing NUL, so the width bounds the search.
std::string_view cString(const char *field, std::size_t width)
{
    return std::string_view(field, strnlen(field, width));
}

struct Entry
{
    std::string name; // without a trailing slash
    bool isFolder = false;
    std::uint64_t size = 0;
    mode_t mode = 0644;
};

// The sum covers all 512 header bytes as unsigned values, with the checksum's own eight bytes
// counted as spaces, since its value is not known while summing. header() computes it the same
// way.
bool checksumMatches(const char *header)
{
    const auto stored = octalField(header + 148, 8);
    if (!stored)
        return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < blockSize; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum == *stored;
}

// Every part of the name is a plain name: no absolute name, no "", "." or "..".
bool isPlainRelativeName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // One part is checked per round. "a/b" passes, while "a//b" and "a/" fail on an empty part,
    // which is why readHeader() first takes the closing slash off a folder's name.
    while (true) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        name.remove_prefix(slash + 1);
    }
}

Expected<Entry, UpdateError> readHeader(const char *header)
{
    // Both the POSIX and the GNU magic are accepted. The first literal is in two pieces because
    // "\000" in one piece would be a single octal escape instead of a NUL and two zeros.
    if (std::memcmp(header + 257,
                    "ustar\0"
                    "00",
                    8)
            != 0
        && std::memcmp(header + 257, "ustar  \0", 8) != 0)
        return fail(UpdateError::file("an entry is not in the ustar format"));
    if (!checksumMatches(header))
        return fail(UpdateError::file("a header's checksum does not match"));
    Entry entry;
    const std::string_view prefix = cString(header + 345, 155);
    const std::string_view name = cString(header + 0, 100);
    entry.name = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
    const char type = header[156];
    if (type == '5') {
        entry.isFolder = true;
        if (entry.name.ends_with('/'))
            entry.name.pop_back();
    } else if (type != '0' && type != '\0') {
        // Links, devices and extension records such as those for long names end here, so a name
        // comes from the prefix and name fields alone.
        return fail(UpdateError::file("the image holds something other than files and folders: "
                                      + entry.name));
    }
    if (!isPlainRelativeName(entry.name))
        return fail(UpdateError::file("the image holds an unsafe name: " + entry.name));
    const auto size = octalField(header + 124, 12);
    const auto mode = octalField(header + 100, 8);
    if (!size || !mode)
        return fail(UpdateError::file("a header's size or mode is unreadable"));
    // extractEntry() reads no data for a folder, so any bytes announced here would be taken for
    // the next header.
    if (entry.isFolder && *size != 0)
        return fail(UpdateError::file("a folder entry has a size"));
    entry.size = *size;
    // Any one of the three execute bits gives 0755, and all other bits are dropped: 0700 becomes
    // 0755, 0640 becomes 0644.
    entry.mode = (entry.isFolder || (*mode & 0111)) ? 0755 : 0644;
    return entry;
}

// Opens (creating when missing) the folder `path` below `root`, never following a link.
Expected<Fd, UpdateError> openFolder(int root, std::string_view path)
{
    // A duplicate, because the returned Fd closes its descriptor while the caller's root must stay
    // open for later entries. An empty path returns the duplicate itself.
    Fd current(::dup(root));
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string part(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // mkdirat() is subject to the umask, so the final mode is set separately. If the name
        // exists, it may not be a folder; openat() below settles that, since O_DIRECTORY and
        // O_NOFOLLOW refuse files and links.
        if (::mkdirat(current.get(), part.c_str(), 0700) == 0)
            ::fchmodat(current.get(), part.c_str(), 0755, 0);
        else if (errno != EEXIST)
            return fail(
                UpdateError::file("a folder cannot be made: " + std::string(std::strerror(errno))));
        Fd next(
            ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return fail(UpdateError::file("a folder cannot be opened: " + part));
        current = std::move(next);
    }
    return current;
}

// write() may take only part of the data, or be interrupted before taking any; both cases go on
// with what is left.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The stream must stand just after the entry's header, and on success it stands at the next one.
// "a/b/c" splits into the parent "a/b", which needs no entry of its own, and the leaf "c".
Expected<bool, UpdateError> extractEntry(GzipStream &stream, int root, const Entry &entry)
{
    const std::size_t slash = entry.name.rfind('/');
    const std::string_view parent = slash == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(entry.name).substr(0, slash);
    const std::string leaf = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    auto folder = openFolder(root, parent);
    if (!folder)
        return folder.failure();
    if (entry.isFolder) {
        // EEXIST is normal when an earlier entry below this folder already had openFolder() make
        // it. The check that follows refuses a file or link of that name.
        if (::mkdirat(folder->get(), leaf.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(UpdateError::file("a folder cannot be made: " + entry.name));
        struct stat status;
        if (::fstatat(folder->get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode))
            return fail(UpdateError::file("a folder's name is taken: " + entry.name));
        ::fchmodat(folder->get(), leaf.c_str(), entry.mode, 0);
        return true;
    }
    // O_EXCL fails on an existing name, so nothing is overwritten. The file stays at 0600 until
    // its content is complete and fchmod() sets the final mode.
    Fd file(::openat(folder->get(), leaf.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return fail(UpdateError::file("a file cannot be made: " + entry.name));
    std::vector<char> buffer(64 * 1024);
    std::uint64_t left = entry.size;
    while (left > 0) {
        const std::size_t chunk
            = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!stream.read(buffer.data(), chunk))
            return fail(UpdateError::file(stream.error()));
        if (!writeAll(file.get(), buffer.data(), chunk))
            return fail(UpdateError::file("a file cannot be written: " + entry.name));
        left -= chunk;
    }
    // Data fills whole blocks: 700 bytes leave 700 % 512 = 188 in the last one, so 324 bytes of
    // padding follow. The outer remainder gives 0 instead of 512 when the size is an exact
    // multiple.
    const std::size_t padding = (blockSize - entry.size % blockSize) % blockSize;
    if (padding > 0 && !stream.read(buffer.data(), padding))
        return fail(UpdateError::file(stream.error()));
    if (::fchmod(file.get(), entry.mode) != 0)
        return fail(UpdateError::file("a file's mode cannot be set: " + entry.name));
    return true;
}

Expected<std::uint64_t, UpdateError> extract(std::string_view image, int root, const Limits &limits)
{
    // With the default limits a 10 MiB image may unpack to 640 MiB; above 64 MiB of image, the
    // fixed 4 GiB cap is the lower one.
    const std::uint64_t byteCap
        = std::min<std::uint64_t>(limits.maxBytes, limits.maxExpansion * image.size());
    GzipStream stream(image);
    std::set<std::string> names;
    std::uint64_t bytes = 0;
    std::array<char, blockSize> header;
    while (true) {
        if (!stream.read(header.data(), header.size()))
            return fail(UpdateError::file(stream.error()));
        // One zero block is enough to stop. create() writes two, and drainZeros() takes the
        // second.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == 0; }))
            break;
        auto entry = readHeader(header.data());
        if (!entry)
            return entry.failure();
        if (names.size() >= limits.maxEntries)
            return fail(UpdateError::file("the image holds too many entries"));
        // Folder names have lost their closing slash by now, so a file "a" and a folder "a/"
        // collide here.
        if (!names.insert(entry->name).second)
            return fail(UpdateError::file("the image holds a name twice: " + entry->name));
        bytes += entry->size;
        if (entry->size > byteCap || bytes > byteCap)
            return fail(UpdateError::file("the image expands to too many bytes"));
        if (auto done = extractEntry(stream, root, *entry); !done)
            return done.failure();
    }
    if (!stream.drainZeros(maxTrailingBytes))
        return fail(UpdateError::file(stream.error()));
    // Counts the entries read; parents that openFolder() made without an entry are not included.
    return names.size();
}

// Removes the folder's contents, never following links; failures are ignored.
void empty(const std::filesystem::path &folder)
{
    std::error_code error;
    for (const auto &item : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(item.path(), error);
}

// A tar header for one entry, name split into prefix and name where needed.
Expected<std::array<char, blockSize>, UpdateError> header(const std::string &name, bool isFolder,
                                                          std::uint64_t size, bool executable)
{
    std::array<char, blockSize> block{};
    std::string stored = isFolder ? name + "/" : name;
    std::string prefix;
    if (stored.size() > 100) {
        // The last part that fits in the name field begins after the first slash at or after this.
        const std::size_t slash = stored.find('/', stored.size() - 101);
        // The slash itself is not stored. A name of 120 bytes is searched from index 19; a slash
        // at 30 gives a 30-byte prefix and leaves 120 - 31 = 89 bytes for the name field. The
        // index equals the prefix's length, hence the limit of 155.
        if (slash == std::string::npos || slash > 155)
            return fail(UpdateError::file("a name is too long for the image: " + name));
        prefix = stored.substr(0, slash);
        stored = stored.substr(slash + 1);
        // The slash found may be a folder's closing one, which would leave the name field empty.
        if (stored.size() > 100 || stored.empty())
            return fail(UpdateError::file("a name is too long for the image: " + name));
    }
    std::memcpy(block.data(), stored.data(), stored.size());
    std::snprintf(block.data() + 100, 8, "%07o", (isFolder || executable) ? 0755u : 0644u);
    // Owner, group and, further down, the time are fixed at 0, so the header depends only on the
    // entry's name, kind, size and executable bit.
    std::snprintf(block.data() + 108, 8, "%07o", 0u);
    std::snprintf(block.data() + 116, 8, "%07o", 0u);
    // The field holds eleven octal digits and a NUL, so one byte less than 8 GiB is the largest
    // size it can state.
    if (size > 077777777777ull)
        return fail(UpdateError::file("a file is too large for the image: " + name));
    std::snprintf(block.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(block.data() + 136, 12, "%011o", 0u);
    block[156] = isFolder ? '5' : '0';
    std::memcpy(block.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memcpy(block.data() + 345, prefix.data(), prefix.size());
    // The field must read as spaces while the sum is taken. At most that is 512 * 255 = 130560, or
    // 0377000, so six digits are enough.
    std::memset(block.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : block)
        sum += static_cast<unsigned char>(c);
    std::snprintf(block.data() + 148, 8, "%06o", sum);
    block[155] = ' ';
    return block;
}

} // namespace

Expected<std::uint64_t, UpdateError>
attachBytes(std::string_view image, const std::filesystem::path &mountFolder, const Limits &limits)
{
    Fd root(::open(mountFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return fail(UpdateError::file("the mount folder cannot be opened"));
    auto result = extract(image, root.get(), limits);
    // An error may show only at the end of the image, such as a wrong CRC, when files have already
    // been written.
    if (!result)
        empty(mountFolder);
    return result;
}

Expected<std::uint64_t, UpdateError> attach(const std::filesystem::path &image,
                                            const std::filesystem::path &mountFolder,
                                            const Limits &limits)
{
    // The image lies in the updates folder, which may be in the data folder: it is read as a
    // regular file reached inside that folder, without waiting, and no larger than what it may
    // unpack to.
    const auto bytes = platform::readRegularFileWithin(image.parent_path(),
                                                       image.filename().string(), limits.maxBytes);
    if (!bytes) {
        empty(mountFolder);
        return fail(UpdateError::file("the image cannot be read"));
    }
    return attachBytes(*bytes, mountFolder, limits);
}

// Unlike empty(), this removes the folder too, so it must be made again before another attach(),
// which only opens an existing one.
void detach(const std::filesystem::path &mountFolder)
{
    std::error_code error;
    std::filesystem::remove_all(mountFolder, error);
}

Expected<bool, UpdateError> create(const std::filesystem::path &folder,
                                   const std::filesystem::path &image)
{
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return fail(UpdateError::file("not a folder: " + folder.string()));
    // Entries in name order, each folder before what it holds, so images are reproducible.
    std::vector<std::filesystem::path> paths{folder};
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        paths.push_back(it->path());
    if (error)
        return fail(UpdateError::file("the folder cannot be listed: " + error.message()));
    // Paths compare part by part and a leading portion sorts first, so "a" comes before "a/b".
    std::sort(paths.begin(), paths.end());
    // Names are taken relative to the parent, so they start with the folder's own name:
    // "out/DEVEV.app/Contents" is stored as "DEVEV.app/Contents/".
    const std::filesystem::path base = folder.parent_path();
    std::string tar;
    for (const auto &path : paths) {
        struct stat status;
        // lstat() reports a link as a link, so it is refused below instead of being replaced by
        // its target.
        if (::lstat(path.c_str(), &status) != 0)
            return fail(UpdateError::file("cannot read " + path.string()));
        const bool isFolder = S_ISDIR(status.st_mode);
        if (!isFolder && !S_ISREG(status.st_mode))
            return fail(
                UpdateError::file("only files and folders can go into an image: " + path.string()));
        std::string content;
        if (!isFolder) {
            auto bytes = platform::readFileBytes(path, Limits{}.maxBytes);
            if (!bytes)
                return fail(UpdateError::file("cannot read " + path.string()));
            content = std::move(*bytes);
        }
        auto block = header(path.lexically_relative(base).string(), isFolder, content.size(),
                            (status.st_mode & S_IXUSR) != 0);
        if (!block)
            return block.failure();
        tar.append(block->data(), block->size());
        tar += content;
        tar.append((blockSize - content.size() % blockSize) % blockSize, '\0');
    }
    tar.append(2 * blockSize, '\0');

    // deflate() is called once with Z_FINISH, so the whole output must fit. compressBound()
    // reckons with zlib's short wrapper; the extra 64 bytes make room for the larger gzip one.
    std::string compressed(compressBound(static_cast<uLong>(tar.size())) + 64, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(UpdateError::file("cannot compress the image"));
    stream.next_in = reinterpret_cast<Bytef *>(tar.data());
    stream.avail_in = static_cast<uInt>(tar.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd() frees the state, and the status is judged only
    // afterwards, so the state is freed on failure too.
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return fail(UpdateError::file("cannot compress the image"));
    if (!platform::writeFileAtomically(image, compressed))
        return fail(UpdateError::file("cannot write " + image.string()));
    ::chmod(image.c_str(), 0644); // published as it is
    return true;
}

} // namespace devev::DiskImage
