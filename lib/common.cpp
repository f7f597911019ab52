#include "lib/common.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

char* token_next(char* str, const char* delimiters, char** save_ptr)
{
    assert(save_ptr != 0);
    assert(delimiters != 0);
    char* token = str != nullptr ? str : *save_ptr;
    if (token == nullptr)
        return nullptr;

    char* end = token + std::strcspn(token, delimiters);
    char* rest = end + std::strspn(end, delimiters);
    *save_ptr = *rest == '\0' ? nullptr : rest;
    *end = '\0';
    return token;
}

bool file_is_folder(std::FILE* file)
{
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<std::uint8_t>> file_load(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return std::nullopt;

    std::optional<std::vector<std::uint8_t>> data;
    long size = -1;
    // A folder would "seek" to a size of LONG_MAX.
    if (!file_is_folder(file) && std::fseek(file, 0, SEEK_END) == 0 && (size = std::ftell(file)) >= 0 &&
        std::fseek(file, 0, SEEK_SET) == 0) {
        try {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            std::uint64_t read = std::fread(bytes.data(), 1, bytes.size(), file);
            if (read == static_cast<std::uint64_t>(size))
                data = std::move(bytes);
        } catch (const std::bad_alloc&) {
            // too large to hold: the load fails like a short read
        } catch (const std::length_error&) {
        }
    }
    std::fclose(file);
    return data;
}
