// Calls the C++ layer must refuse at compile time, one per CASE; CASE 0 is the
// same calls done right, which must compile (so that a refusal is the one
// meant, not a typing error). tests/cpp/expect_compile_error.cmake builds each.
#include <string>
#include <string_view>

#include "zorch.hpp"

int main() {
    const zorch::regex re("(x)");
    const std::string subject = "x,x";
    const std::u8string wide = u8"x";
#if CASE == 0
    auto found = re.find(subject);
    auto all = re.find_all(subject);
    auto whole = re.full_match(wide);
    auto pieces = zorch::split(subject, ',');
    return found && all && whole && pieces ? 0 : 1;
#elif CASE == 1  // views into a temporary subject
    auto found = re.find(std::string("x"));
#elif CASE == 2
    auto all = re.find_all(subject + "x");
#elif CASE == 3
    auto whole = re.full_match(std::u8string(u8"x"));
#elif CASE == 4
    auto pieces = zorch::split(std::string("a,b"), ',');
#elif CASE == 5  // a result that is not looked at (built with -Werror)
    re.find(subject);
#elif CASE == 6
    zorch::find(subject, "x");
#endif
}
