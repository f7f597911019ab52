# cmake -DFILES=a|b|c -DOUTPUT=web_files.cpp -P web_embed.cmake
#
# Writes OUTPUT, a C++ source that holds the bytes of each of FILES (the
# page's files, paths separated by |) with its name and the Content-Type
# it is served with, as sndstudio::web_files() lists them: index.html
# first, then the rest by name.  A file whose kind has no type here, or
# whose name is not plain, stops the build.

if(NOT DEFINED FILES OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DFILES=a|b -DOUTPUT=out.cpp -P web_embed.cmake")
endif()

set(type_html "text/html; charset=utf-8")
set(type_css "text/css; charset=utf-8")
set(type_js "text/javascript; charset=utf-8")
set(type_svg "image/svg+xml")
set(type_ico "image/x-icon")
set(type_png "image/png")

string(REPLACE "|" ";" files "${FILES}")
set(index "")
set(others "")
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  if(name STREQUAL "index.html")
    set(index "${path}")
  else()
    list(APPEND others "${path}")
  endif()
endforeach()
if(NOT index)
  message(FATAL_ERROR "web_embed.cmake: the page has no index.html")
endif()
list(SORT others)

# Sixteen bytes a line.
string(REPEAT "[0-9a-f][0-9a-f]" 16 sixteen_bytes)
set(arrays "")
set(table "")
set(n 0)
foreach(path IN LISTS index others)
  get_filename_component(name "${path}" NAME)
  if(NOT name MATCHES "^[A-Za-z0-9_-][A-Za-z0-9._-]*$")
    message(FATAL_ERROR "web_embed.cmake: ${path}: a page file's name is letters, digits, '.', '_' and '-'")
  endif()
  string(REGEX MATCH "[^.]*$" extension "${name}")
  string(TOLOWER "${extension}" extension)
  if(NOT DEFINED type_${extension})
    message(FATAL_ERROR "web_embed.cmake: ${path}: no Content-Type for .${extension} files")
  endif()
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # A NUL after the bytes, not counted, gives an empty file an array too.
  string(APPEND arrays "// ${name}\nconstexpr char file_${n}[] = {\n${bytes}'\\0'};\n\n")
  string(APPEND table "    {\"${name}\", {file_${n}, sizeof file_${n} - 1}, \"${type_${extension}}\"},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE "${OUTPUT}" "// Made by sndstudio/web_embed.cmake from sndstudio/web at build time.
#include \"sndstudio/page.h\"

namespace sndstudio::web_embedded {
namespace {

${arrays}constexpr web_file table[] = {
${table}};

}  // namespace

extern const std::span<const web_file> files;
const std::span<const web_file> files = table;

}  // namespace sndstudio::web_embedded
")
