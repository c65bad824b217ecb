# cmake -DOUT=file.cpp -DDIR=assets/art -DNAMES="a;b" -P embed.cmake
# Writes each DIR/NAME.bin as a byte array kNAME with its size.
set(text "// Generated from assets/art by assets/cmake/embed.cmake; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace lyrovane::art::data {\n")
foreach(name ${NAMES})
  file(READ "${DIR}/${name}.bin" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
  string(APPEND text "extern const uint8_t k_${name}[${bytes}];\nconst uint8_t k_${name}[${bytes}] = {\n${body}};\nextern const size_t k_${name}_size;\nconst size_t k_${name}_size = ${bytes};\n")
endforeach()
string(APPEND text "} // namespace lyrovane::art::data\n")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
