#pragma once
#include <string>

namespace quillo::gltest {
// Why no display could be set up for the tests (empty when one is there).
std::string& NoDisplayReason();
// Why no OpenGL context can be made here (empty when one can).
std::string NoContextReason();
// The tests' application object, made on first use.
void EnsureApp();
}  // namespace quillo::gltest
