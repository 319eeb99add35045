# Writes OUTPUT, a C++ file whose default_scenario_text() returns the bytes of INPUT, so the
# executable carries its default scenario wherever it is run from.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from default.json at build time; do not edit.
#include \"crateemu/scenario.h\"

namespace crateemu {
std::string_view default_scenario_text() {
    static const char text[] = {${bytes} '\\0'};
    return std::string_view(text, sizeof(text) - 1);
}
} // namespace crateemu
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
