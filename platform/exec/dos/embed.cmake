# Writes a binary file into a C++ source as the body of a function that
# gives its bytes:  cmake -DINPUT=x.com -DOUTPUT=x.cpp -DFUNCTION=ns::Name -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(ns "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} when the platform is built.\n"
  "#include <string_view>\n\n"
  "namespace ${ns} {\n\n"
  "std::string_view ${name}() {\n"
  "  static constexpr char kBytes[] = {${bytes}};\n"
  "  return std::string_view(kBytes, ${size});\n"
  "}\n\n"
  "}  // namespace ${ns}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
