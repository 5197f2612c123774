// Writing a suffix into a real file: the four field bytes of the file and the suffix to write
// both come from the input. Input layout: 4 field bytes, then the suffix (at most 8 bytes used).
// An input of fewer than 4 bytes makes a file that ends inside the field, and writes "zip".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/suffix_field.hpp"
#include "properties.hpp"

namespace {

using corvan::SuffixOffset;
using corvan::fuzz::quoted;

// Bytes around the field that no write may touch.
constexpr std::string_view Before{"\xA5\x5A\x01\xFF", 4};
constexpr std::string_view After{"\x00\x1A\xC3\x3C", 4};
constexpr std::size_t FullSize = SuffixOffset + 8;

std::string tempDirectory() {
    // Every accepted write is flushed: on a RAM-backed file system that costs nothing.
    struct stat status {};
    if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) &&
        access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A descriptor of the target, closed when it goes.
struct Descriptor {
    int fd;
    explicit Descriptor(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd < 0) {
            std::perror("opening the target");
            std::abort();
        }
    }
    ~Descriptor() { close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// One game executable for the whole run, sparse apart from its first bytes and the field. The
// harness holds it open only to lay it out and to read it back: while the tool writes, its own
// descriptor is the only one, as in a game folder, and the in-use check sees no other holder.
struct Target {
    std::string path;
    std::vector<char> expected;  // what the file must hold after the current input
    std::vector<char> actual;

    Target() {
        std::string pattern = tempDirectory() + "/corvan-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        path = pattern;
        expected.assign(FullSize, '\0');
        expected[0] = 'M';
        expected[1] = 'Z';
        const bool written = pwrite(fd, "MZ", 2, 0) == 2;
        close(fd);
        if (!written) {
            std::perror("pwrite");
            std::abort();
        }
    }
    ~Target() { remove(); }

    void remove() {
        if (!path.empty()) {
            unlink(path.c_str());
            path.clear();
        }
    }

    // Lays out the file for one input: the bytes before the field, the field's bytes and, for a
    // field of all four bytes, the bytes behind it; the file ends after the last of them.
    void prepare(std::string_view field) {
        std::string window{Before};
        window += field;
        if (field.size() == 4) {
            window += After;
        }
        const std::size_t size = SuffixOffset + window.size() - Before.size();
        const Descriptor file{path};
        if (ftruncate(file.fd, static_cast<off_t>(size)) != 0 ||
            pwrite(file.fd, window.data(), window.size(),
                   static_cast<off_t>(SuffixOffset - Before.size())) !=
                static_cast<ssize_t>(window.size())) {
            std::perror("preparing the target");
            std::abort();
        }
        expected.resize(size);
        std::copy(window.begin(), window.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(SuffixOffset - Before.size()));
    }

    // The whole file as it is now.
    const std::vector<char>& read() {
        const Descriptor file{path};
        struct stat status {};
        if (fstat(file.fd, &status) != 0) {
            std::perror("fstat");
            std::abort();
        }
        actual.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < actual.size()) {
            const ssize_t got = pread(file.fd, actual.data() + done, actual.size() - done,
                                      static_cast<off_t>(done));
            if (got <= 0) {
                std::perror("pread");
                std::abort();
            }
            done += static_cast<std::size_t>(got);
        }
        return actual;
    }
};

Target* target = nullptr;

// The first index at which the file differs from what it must hold, if any.
std::optional<std::size_t> firstDifference(const std::vector<char>& a, const std::vector<char>& b) {
    if (a.size() != b.size()) {
        return std::min(a.size(), b.size());
    }
    // memcmp first: an element loop over 1.8 MB, traced by the fuzzer's comparison hooks, would
    // take most of each run.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) {
        return std::nullopt;
    }
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
    if (mismatch.first == a.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(mismatch.first - a.begin());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    target = new Target;
    corvan::fuzz::beforeAbort = [] { target->remove(); };
    std::atexit([] { delete target; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input{reinterpret_cast<const char*>(data), size};
    const std::string_view field = input.substr(0, 4);
    const std::string_view suffix = size < 4 ? std::string_view{"zip"} : input.substr(4, 8);
    target->prepare(field);

    const bool fieldHoldsSuffix = field.size() == 4 && [&] {
        const std::size_t zero = field.find('\0');
        return zero != std::string_view::npos && corvan::fuzz::isSuffixText(field.substr(0, zero));
    }();
    const bool suffixIsValid = corvan::fuzz::isSuffixText(suffix);

    corvan::Opened opened = corvan::File::openForUpdate(target->path);
    if (!opened.file) {
        corvan::fuzz::fail("openForUpdate opens a writable regular file", "opened.file",
                           target->path);
    }
    // The change's steps: a valid suffix, into a field that holds one.
    const std::optional<corvan::Suffix> valid = corvan::Suffix::of(suffix);
    const std::optional<corvan::Suffix> inField = corvan::readStoredSuffix(*opened.file);
    const bool attempted = valid && inField;
    const bool written = attempted && corvan::writeSuffixField(*opened.file, *valid);
    opened.file.reset();

    std::string details = "field " + quoted(field) + ", suffix " + quoted(suffix) +
                          "\nSuffix::of gave " + (valid ? "a suffix" : "nothing") +
                          ", readStoredSuffix gave " +
                          (inField ? quoted(inField->text()) : "nothing");

    // A valid suffix and a field that holds one are told as such; a healthy file on a healthy
    // disk never fails the write or the flush.
    CORVAN_REQUIRE(valid.has_value() == suffixIsValid, "a suffix is valid iff it is 1 to 3 letters",
                   details);
    CORVAN_REQUIRE(inField.has_value() == fieldHoldsSuffix, "a field of another build is told",
                   details);
    CORVAN_REQUIRE(written == attempted, "a healthy file is written", details);

    if (written) {
        // The suffix and one zero byte at the field, nothing else changed.
        std::string written{suffix};
        written += '\0';
        std::copy(written.begin(), written.end(),
                  target->expected.begin() + static_cast<std::ptrdiff_t>(SuffixOffset));
        const corvan::Opened reread = corvan::File::openForReading(target->path);
        const std::string shown =
            reread.file ? corvan::readFieldTextForDisplay(*reread.file) : std::string{};
        details += "\nreadFieldTextForDisplay then gave " + quoted(shown);
        CORVAN_REQUIRE(shown == suffix, "the written suffix reads back", details);
    }
    const std::vector<char>& actual = target->read();
    if (const auto at = firstDifference(actual, target->expected)) {
        details += "\nthe file's size is " + std::to_string(actual.size()) + ", expected " +
                   std::to_string(target->expected.size()) + "; first wrong byte at offset " +
                   std::to_string(*at);
        corvan::fuzz::fail("a write changes only the suffix and its zero byte, a refusal nothing",
                           "firstDifference(actual, target->expected)", details);
    }
    if (written) {
        const std::string fieldNow{actual.begin() + static_cast<std::ptrdiff_t>(SuffixOffset),
                                   actual.begin() + static_cast<std::ptrdiff_t>(SuffixOffset + 4)};
        CORVAN_REQUIRE(corvan::parseStoredSuffix(fieldNow) == std::optional<std::string>{suffix},
                       "the field holds the written suffix", details);
    }
    return 0;
}
