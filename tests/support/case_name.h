// Names for the cases of parameterised tests. A case is a struct with a
// `name`; the name becomes the test's name (stable from build to build and
// readable in ctest) and is what gtest prints for the parameter, where it
// would otherwise dump the struct's bytes.
//
//   INSTANTIATE_TEST_SUITE_P(Edges, DragBoundary, ::testing::Values(...), CaseName);
//
// gtest finds PrintTo beside the case's type: a file whose cases live in
// its own unnamed namespace says `using zorvik_test::PrintTo;` there.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace zorvik_test {

template <class Case>
concept NamedCase = requires(const Case& c) { std::string_view(c.name); };

// The name generator of INSTANTIATE_TEST_SUITE_P.
inline constexpr auto CaseName = []<NamedCase Case>(const ::testing::TestParamInfo<Case>& info) {
    return std::string(std::string_view(info.param.name));
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os)
{
    *os << std::string_view(c.name);
}

} // namespace zorvik_test
