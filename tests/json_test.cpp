// network-check --format json: one line per FILE, each a JSON object with
// the findings, the outcome and the answer as data; every line the tests
// make is checked against doc/schema/explanation.schema.json when the test
// program ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "report/json.h"
#include "support.h"

namespace net::test {
namespace {

// The first line gives 4 nodes and 4 edge lines, the last the start and end nodes. Node 2 can be
// reached directly, worth 10 * 1 = 10, or through node 4, worth 100 * 0.2 * 1 = 20. The larger
// label wins there, yet the last edge has capacity 5: the kept route 1 4 2 3 ends at 5 * 0.2 = 1,
// while 1 2 3 would give 5 * 1 = 5.
const std::string ORDER_1 =
    crlf_lines({"4 4", "1 2 10 1", "1 4 100 0.2", "4 2 100 1", "2 3 5 1", "1 3"});
const std::string ORDER_2 =
    crlf_lines({"4 4", "1 4 100 0.2", "4 2 100 1", "1 2 10 1", "2 3 5 1", "1 3"});

// Every line of JSON the tests were given, checked against the schema when
// the test program ends.
std::string& lines_to_validate() {
    // A local static is built on the first call, so the buffer exists whichever test or static
    // initializer asks for it first. The tests and the final check share this one string.
    static std::string lines;
    return lines;
}

// GoogleTest calls TearDown of an environment once, after the last test has run, so the schema
// checker is started a single time for the lines of all tests. A failure here still fails the test
// program.
class SchemaCheck : public ::testing::Environment {
public:
    void TearDown() override {
        // A filter that selects just the JsonWriter tests, for example, leaves the buffer empty,
        // and there is then no document to check.
        if (lines_to_validate().empty()) return;  // a test that made none
        EXPECT_EQ(schema_faults("explanation.schema.json", lines_to_validate()), "");
    }
};

// The variable exists so that the registration runs during static initialization, before
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment and deletes it, so it must be
// allocated with new and not freed here.
const auto* const schema_check = ::testing::AddGlobalTestEnvironment(new SchemaCheck);

// network-check run in `dir` with `args`; its JSON lines kept for the schema.
CommandRun network_check(const std::string& dir, const std::vector<std::string>& args) {
    CommandRun r = run_to_end(dir, NETWORK_CHECK_BINARY, "network-check", args);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with a brace. Plain text and the empty output of a usage error stay out of
    // the buffer. The output is appended whole, with its line ends, which keeps one object to a
    // line.
    if (r.out.rfind("{", 0) == 0) lines_to_validate() += r.out;
    return r;
}

struct Case {
    const char* label;
    std::string input;
    std::vector<std::string> options;
    int status;
    // Each text is looked for on its own, so their order here does not matter. A text may span
    // several members, or break off inside one where the rest is not pinned down.
    std::vector<std::string> members;  // texts the line holds, each as it is written
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a better route",
         ORDER_1,
         {},
         0,
         {R"("outcome":{"kind":"route","status":0,"stop":null,"line":null,)"
          R"("network_out":"1.000000 4\r\n1 4 2 3 ",)",
          R"("route":{"nodes":[1,4,2,3],"edge_lines":[2,3,4],"value":"1.000000","digits":"1.0"})",
          R"("disagreement":null,)",
          R"("best":{"decided":true,"how":"acyclic","too_large":false,"extensions":)",
          R"("route":{"nodes":[1,2,3],"edge_lines":[1,4],"value":"5.000000","digits":"5.0"},)",
          R"("better":{"nodes":[1,2,3],"edge_lines":[1,4],"value":"5.000000","digits":"5.0",)"
          R"("differs":{"node":2,"kept":{"edge_line":3,"bottleneck":100,"product":"0.2",)"
          R"("value":"20.000000"},"own":{"edge_line":1,"bottleneck":10,"product":"1.0",)"
          R"("value":"10.000000"}}}},"cycle":null,"trace":null})",
          R"({"code":"better-route","severity":"note","line":6,"column":1,"editor_line":6,)"
          R"("editor_column":1,)"
          R"("message":"the best route 1 2 3 over edge lines 1, 4, value 5.000000)"}},
        // the search runs out of its budget after 1 2 4: the best found and the bound beside it
        {"a search out of its budget",
         crlf_lines({"4 4", "1 2 10 1", "2 4 10 1", "2 3 10 2", "3 2 10 0.5", "1 4"}),
         {"--route-budget", "3"},
         0,
         {R"("best":{"decided":false,"how":"not-decided","too_large":false,"extensions":3,)"
          R"("upper_bound":"20.000020",)"
          R"("route":{"nodes":[1,2,4],"edge_lines":[1,2],"value":"10.000000","digits":"10.0"},)"
          R"("better":null})",
          R"("message":"the best route was not decided: the search over the simple routes ran )"
          R"(out of its budget of 3 steps (--route-budget); the best found is 10.000000 (route )"
          R"(1 2 4 over edge lines 1, 2), and no simple route is worth more than 20.000020"})"}},
        {"a printed route that did not earn its value",
         ORDER_2,
         {"--trace"},
         1,
         {R"("disagreement":{"relabelled":2,"edge_line":2,"taken_by":3,"worth":"1.000000"})",
          R"({"code":"route-not-earned","severity":"warning","line":3,"column":1,)",
          R"("trace":{"labels":[{"node":2,"edge_line":3,"depth":2,"bottleneck":10,)"
          R"("product":"1.0","value":"10.000000"},)",
          R"(],"left_out":0})"}},
        {"a stop while reading",
         crlf_lines({"3 2", "1 2 10 0.5", "2 3 20 1.25", "1 0"}),
         {},
         3,
         {R"("outcome":{"kind":"stop","status":201,"stop":{"status":201,"place":"0858",)"
          R"("message":"Runtime error 201 at 0000:0858."},"line":4,"network_out":"",)"
          R"("summary":"the run stops with 201 (\"Runtime error 201 at 0000:0858.\"): )",
          R"({"code":"bad-index","severity":"error","line":4,"column":3,"editor_line":4,)"
          R"("editor_column":3,)",
          R"("route":null,"disagreement":null,"best":null,"cycle":null,"trace":null})"}},
        {"a chain of predecessors that never comes back",
         crlf_lines({"4 4", "1 2 10 -1", "2 4 10 1", "2 3 10 -1", "3 2 10 1", "1 4"}),
         {},
         3,
         {R"("stop":{"status":201,"place":"0295","message":"Runtime error 201 at 0000:0295."})",
          R"("cycle":{"chain":[4,2,3,2],"edge_lines":[2,4,3],"cycle":[2,3,2],"closing":2,)"
          R"("closing_edge_line":4})"}},
        {"the end node cannot be reached",
         crlf_lines({"3 0", "1 3"}),
         {},
         0,
         {R"("findings":[],"outcome":{"kind":"not-reachable","status":0,"stop":null,"line":null,)"
          R"("network_out":"0 0\r\n",)",
          R"("route":null,"disagreement":null,"best":null,)"}},
        {"over the budget",
         doubling_input(22),
         {"--budget", "2000000"},
         4,
         {R"("outcome":{"kind":"not-decided","status":null,"stop":null,"line":null,)"
          R"("network_out":null,"summary":"the run is not decided: )",
          R"(,"bound":"budget","expansions":2097152,"depth":)"}},
        {"over the time limit",
         doubling_input(22),
         {"--time-limit", "0.000001"},
         4,
         {R"(,"bound":"time-limit","expansions":)"}},
        // the line feed alone on line 2 joins lines 2 and 3 for the run
        {"a line feed alone",
         "3 2\r\n1 2 10 0.5\n2 3 20 1.25\r\n1 3\r\n",
         {},
         3,
         {R"({"code":"line-feed-alone","severity":"warning","line":2,"column":11,)"
          R"("editor_line":2,"editor_column":11,)",
          R"({"code":"last-line-read-as-edge-line","severity":"warning","line":3,"column":1,)"
          R"("editor_line":4,"editor_column":1,)"}},
    };
    return all;
}

TEST(JsonReport, EachOutcomeAndTheAnswerAsData) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        // A fresh directory for each case, so the same file name can be reused without anything
        // left from the case before.
        TempDir dir;
        write_file(dir.file("f.inp"), c.input);
        std::vector<std::string> args = {"--format", "json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.emplace_back("f.inp");
        const CommandRun r = network_check(dir.path(), args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The exit status must also stand in the line itself. This is an assertion that ends the
        // test because the checks after it rely on output that is not empty.
        ASSERT_EQ(
            r.out.rfind(R"({"schema":"network-check-explanation/1.2","file":"f.inp","status":)" +
                            std::to_string(c.status) + R"(,"findings":)",
                        0),
            0u)
            << r.out;
        // The first line feed must be the last byte. On empty output both sides would wrap to the
        // same value and agree, which the assertion above rules out.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
        for (const std::string& member : c.members)
            EXPECT_NE(r.out.find(member), std::string::npos) << member << "\n" << r.out;
    }
}

TEST(JsonReport, OneLinePerFileEachNamedAsJsonWritesIt) {
    TempDir dir;
    const std::string odd = "a\nb\xFF";  // a line feed, and a byte that is not UTF-8
    write_file(dir.file("one"), ORDER_1);
    write_file(dir.file(odd), ORDER_2);
    const CommandRun r = network_check(dir.path(), {"--format", "json", "one", odd});
    EXPECT_EQ(r.status, 1);
    // The line feed in the odd name is written as an escape, so the first raw line feed does end
    // the first file's line.
    const size_t first_end = r.out.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_NE(r.out.substr(0, first_end).find(R"("file":"one",)"), std::string::npos);
    EXPECT_NE(r.out.substr(first_end + 1).find(R"("file":"a\nb\udcff",)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\n', first_end + 1), r.out.size() - 1);
    // the text names it with its bytes escaped, as the picture and the replay do
    const CommandRun text = network_check(dir.path(), {odd});
    EXPECT_EQ(text.out.rfind("a\\nb\\xFF:3:1: warning: the printed route", 0), 0u) << text.out;
}

TEST(JsonReport, UsageErrors) {
    TempDir dir;
    // A value that is not a known format, and the option with no value after it. The directory is
    // empty, so the message must name the option, not a file.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--format", "xml", "f"}, {"--format"}}) {
        const CommandRun r = network_check(dir.path(), args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;
    }
}

// Any bytes as a JSON string: valid UTF-8 kept, a byte that is not part of
// it as the lone surrogate \udcXX.
TEST(JsonWriter, StringsOfAnyBytes) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"plain path", "g01/j002", "\"g01/j002\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"short escapes", "\r\n\t", "\"\\r\\n\\t\""},
        {"other control characters", std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"delete is no control character of JSON", "\x7f", "\"\x7f\""},
        {"valid UTF-8 of two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"a stray byte",
         "a\xff"
         "b",
         "\"a\\udcffb\""},
        {"a continuation byte alone", "\x80", "\"\\udc80\""},
        {"an overlong form", "\xc0\x80", "\"\\udcc0\\udc80\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
        {"a sequence cut short", "\xe2\x82x", "\"\\udce2\\udc82x\""},
    };
    for (const Case& c : cases) {
        std::string text;
        put_json_string(text, c.bytes);
        EXPECT_EQ(text, c.json) << c.label;
    }
}

// The commas between members and items, at every depth, none after a name
// or an opening bracket; numbers of every width to their extremes.
TEST(JsonWriter, MembersItemsAndNumbers) {
    JsonWriter j;
    j.open('{');
    j.key("a").open('[').close(']');
    j.key("b").open('{').close('}');
    // Covers the comma between two objects in an array, and that closing a nested level restores
    // the state of the one around it.
    j.key("c").open('[').open('{').key("d").null().close('}').open('{').close('}').close(']');
    j.key("e").numbers(std::vector<int16_t>{-32768, 0, 32767});
    j.key("f").number(std::numeric_limits<int64_t>::min());
    // This value exceeds the largest signed 64-bit number, so it would come out wrong if it passed
    // through a signed type.
    j.key("g").number(std::numeric_limits<uint64_t>::max());
    // Raw text goes in unchanged: 0.250 keeps its last zero, which a conversion to a number could
    // drop.
    j.key("h").boolean(false).key("i").raw("0.250").key("j").string("x");
    j.close('}');
    EXPECT_EQ(j.take_line(),
              R"({"a":[],"b":{},"c":[{"d":null},{}],"e":[-32768,0,32767],)"
              R"("f":-9223372036854775808,"g":18446744073709551615,"h":false,"i":0.250,"j":"x"})"
              "\n");
}

}  // namespace
}  // namespace net::test
