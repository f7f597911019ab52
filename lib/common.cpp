#include "lib/common.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <cerrno>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

char* token_next(char* str, const char* delimiters, char** save_ptr)
{
    assert(save_ptr != 0);
    assert(delimiters != 0);
    char* token = str != nullptr ? str : *save_ptr;
    if (token == nullptr)
        return nullptr;

    char* end;
    char* rest;
    if (delimiters[0] != '\0' && delimiters[1] == '\0') {  // one delimiter: the short fields of note lines
        const char delimiter = delimiters[0];
        for (end = token; *end != '\0' && *end != delimiter; end++) {
        }
        for (rest = end; *rest == delimiter; rest++) {
        }
    } else {
        end = token + std::strcspn(token, delimiters);
        rest = end + std::strspn(end, delimiters);
    }
    *save_ptr = *rest == '\0' ? nullptr : rest;
    *end = '\0';
    return token;
}

// Plain decimals ([sign] digits [. digits], at most 15 digits, no exponent)
// are a whole number below 2^53 divided by a power of ten up to 10^15:
// both exact in a double, so the one division rounds as strtod does.
double decimal_read(const char* text)
{
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int max_digits = 15;
    const char* c = text;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        c++;
    bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        c++;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction_digits = 0;
    for (; *c >= '0' && *c <= '9'; c++, digits++)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*c - '0');
    bool hexadecimal = digits == 1 && mantissa == 0 && (*c == 'x' || *c == 'X');
    if (*c == '.')
        for (c++; *c >= '0' && *c <= '9'; c++, digits++, fraction_digits++)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*c - '0');
    if (digits == 0 || digits > max_digits || hexadecimal || *c == 'e' || *c == 'E')
        return std::strtod(text, nullptr);
    double value = static_cast<double>(mantissa);
    if (fraction_digits > 0)
        value /= powers_of_ten[fraction_digits];
    return negative ? -value : value;
}

bool file_is_folder(std::FILE* file)
{
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<std::uint8_t>> file_load(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<std::vector<std::uint8_t>> data;
    int error = 0;
    struct stat st {};
    off_t size = -1;
    // A folder would "seek" to a size of LONG_MAX; a pipe cannot seek at all.
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if ((size = ::lseek(fd, 0, SEEK_END)) < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
    } else {
        try {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    error = got < 0 ? errno : EIO;  // it ended before its size: changed while read
                    break;
                }
                done += static_cast<std::size_t>(got);
            }
            if (done == bytes.size())
                data = std::move(bytes);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;  // too large to hold: the load fails like a short read
        } catch (const std::length_error&) {
            error = EFBIG;
        }
    }
    ::close(fd);
    errno = error;
    return data;
}

bool name_ends_with(const char* name, const char* ending)
{
    std::size_t length = std::strlen(name), tail = std::strlen(ending);
    return length >= tail && strcasecmp(name + length - tail, ending) == 0;
}
