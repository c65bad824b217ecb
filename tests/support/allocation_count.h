#pragma once
// How many times this test program's global operator new has run. A test
// that includes this header gets the counting operators from
// allocation_count.cpp (linked into its program by tests/CMakeLists.txt).

namespace lyrovane::test {

long allocations();

} // namespace lyrovane::test
