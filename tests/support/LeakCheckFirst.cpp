// Under AddressSanitizer: the leak check runs once every test has run, before the program's
// statics are destroyed. At exit it would run after them, and a table of the program's that is
// gone by then (script types, engine singletons) leaves what only it pointed to looking leaked.
// Linked into every GoogleTest binary (libgame_test); does nothing in other builds.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckFirst : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

const auto* s_leakCheck = ::testing::AddGlobalTestEnvironment(new LeakCheckFirst);

}  // namespace
#endif
