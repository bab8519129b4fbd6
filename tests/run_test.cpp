/*
 * Feeds one small network to the in-process run and to the binary, expecting the same output from
 * both.
 */
#include <gtest/gtest.h>

#include "support.h"

namespace net::test {
namespace {

TEST(WholeRun, TypicalRunInProcessAndBinary) {
    const std::string input = crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 3"});
    // The smaller capacity, 10, times 0.5 * 1.25 gives 6.25; the route has 3 nodes.
    const std::string expected = "6.250000 3\r\n1 2 3 ";
    const Outcome in = run_in_process(input);
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.console, "");
    EXPECT_EQ(in.out, expected);
    const Outcome bin = run_binary(input);
    EXPECT_EQ(bin.status, 0);
    EXPECT_EQ(bin.console, "");
    EXPECT_EQ(bin.errors, "");
    EXPECT_EQ(bin.out, expected);
}

}  // namespace
}  // namespace net::test
