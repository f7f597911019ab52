// Script text to object bytes.  A script that compiles gives an object the
// decompiler accepts, and the decompiled script compiles back to the same
// bytes.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<bytes> object = compile(std::string(reinterpret_cast<const char*>(data), size));
    if (!object)
        return 0;
    std::optional<std::string> script = decompile(*object);
    FUZZ_ASSERT(script.has_value());
    std::optional<bytes> again = compile(*script);
    FUZZ_ASSERT(again.has_value());
    FUZZ_ASSERT(*again == *object);
    return 0;
}
