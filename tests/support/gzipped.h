// Data compressed as a .vgz file or a gzip-encoded body is, by zlib itself
// (not the project's reader's own code).
#pragma once

#include <string>

// The bytes as one gzip member at zlib's best compression.
std::string gzipped(const std::string& bytes);
