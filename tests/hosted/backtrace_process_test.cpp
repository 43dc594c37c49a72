// Backtraces in processes of their own (support/backtrace_probe.cpp): the
// panic backtrace between the two markers in both styles, the settings of
// `Backtrace::capture`, and `Backtrace`'s Display, Debug and status.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/probe.hpp"

namespace quon {
namespace {

std::string run(const std::string& mode, std::vector<std::string> env) {
    env.push_back("PATH=/usr/bin:/bin");
    const test::ProbeRun r = test::run_probe(QUON_BACKTRACE_PROBE, {"backtrace_probe", mode}, env,
                                             test::Captured::Stderr, std::chrono::milliseconds(5000));
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.output;
    return r.output;
}

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// An optional source line under a frame.
const std::string AT = "(             at [^\n]*\n)?";
const std::string NOTE =
    "note: Some details are omitted, run with `QUON_BACKTRACE=full` for a verbose backtrace.\n";

// Short style: numbered from 0 below the end marker (the panic machinery
// above it is hidden), cut off at the start marker, then the note.
TEST(BacktraceProcess, PanicBacktraceInTheShortStyle) {
    for (const char* setting : {"QUON_BACKTRACE=1", "QUON_BACKTRACE=", "QUON_BACKTRACE=yes"}) {
        SCOPED_TRACE(setting);
        const std::string out = run("panic", {setting});
        EXPECT_TRUE(matches(out, "panicked at 'from the probe', [^\n]*\nstack backtrace:\n   0: quon_begin_unwind\n"))
            << out;
        EXPECT_TRUE(matches(out, "\n *[0-9]+: \\(anonymous namespace\\)::probe_raises\\(\\)\n" + AT +
                                     " *[0-9]+: \\(anonymous namespace\\)::probe_calls_raise\\(\\)\n"
                                     "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n"))
            << out;
        EXPECT_TRUE(matches(out, "\n *[0-9]+: [^\n]*\n" + AT + NOTE + "$")) << out;
        for (const char* hidden : {"__quon_end_short_backtrace", "__quon_begin_short_backtrace", "default_hook",
                                   "_print_fmt", "main\n", "_start"})
            EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << "\n" << out;
    }
}

// Full style: every frame, the markers too, with 18-column addresses, and
// no note.
TEST(BacktraceProcess, PanicBacktraceInTheFullStyle) {
    const std::string out = run("panic", {"QUON_BACKTRACE=full"});
    EXPECT_TRUE(matches(out, "stack backtrace:\n   0: {5}0x[0-9a-f]{12} - ")) << out;
    EXPECT_TRUE(matches(out, "\n *[0-9]+: {5}0x[0-9a-f]{12} - [^\n]*_print_fmt")) << out;
    for (const char* shown : {" - quon_begin_unwind\n", "__quon_end_short_backtrace", "__quon_begin_short_backtrace",
                              " - main\n", " - _start\n", "                0x0 - <unknown>\n"})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    EXPECT_EQ(out.find("note: Some details"), std::string::npos);
}

TEST(BacktraceProcess, NoBacktraceWithoutTheSetting) {
    for (std::vector<std::string> env : {std::vector<std::string>{}, {"QUON_BACKTRACE=0"}}) {
        const std::string out = run("panic", env);
        EXPECT_EQ(out.find("stack backtrace:"), std::string::npos) << out;
        EXPECT_NE(out.find("note: run with `QUON_BACKTRACE=1`"), std::string::npos) << out;
    }
}

// `QUON_LIB_BACKTRACE` wins over `QUON_BACKTRACE`; with neither set the
// capture is disabled.
TEST(BacktraceProcess, CaptureFollowsTheLibrarySetting) {
    const std::string disabled =
        "status: Disabled\ndisplay:\ndisabled backtrace\nend\nalternate:\ndisabled backtrace\nend\ndebug: <disabled>\n";
    struct Case {
        std::vector<std::string> env;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"QUON_BACKTRACE=1"}, true},
        {{"QUON_BACKTRACE=0"}, false},
        {{"QUON_BACKTRACE="}, true},
        {{"QUON_LIB_BACKTRACE=0", "QUON_BACKTRACE=1"}, false},
        {{"QUON_LIB_BACKTRACE=1", "QUON_BACKTRACE=0"}, true},
        {{"QUON_LIB_BACKTRACE=\xff", "QUON_BACKTRACE=0"}, false},  // not Unicode: the next variable decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "unset" : c.env[0]);
        const std::string out = run("capture", c.env);
        if (c.enabled) {
            EXPECT_TRUE(matches(out, "^status: Captured\n")) << out;
        } else {
            EXPECT_EQ(out, disabled);
        }
    }
}

// The capturing frame is hidden in the short form (Display and Debug) and
// shown by the alternate form.
TEST(BacktraceProcess, ForcedCaptureAndItsForms) {
    const std::string out = run("force", {"QUON_LIB_BACKTRACE=0"});
    EXPECT_TRUE(matches(out, "^status: Captured\ndisplay:\n   0: \\(anonymous namespace\\)::probe_captures\\(bool\\)\n"
                             "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n"
                             "   1: main\n"))
        << out;
    EXPECT_TRUE(matches(out, "alternate:\n   0: {5}0x[0-9a-f]{12} - ")) << out;
    // `create` is inlined into the capturing function: one frame, two names.
    EXPECT_TRUE(matches(out, "\n *[0-9]+: {5}0x[0-9a-f]{12} - quon::backtrace::Backtrace::create\\(unsigned long\\)\n"
                             " {31}at [^\n]*/backtrace\\.cpp:[0-9]+:[0-9]+\n"
                             " {27}quon::backtrace::Backtrace::force_capture\\(\\)\n"))
        << out;
    EXPECT_TRUE(matches(out, "\n *[0-9]+: {16}0x0 - <unknown>\n\nend\n")) << out;
    EXPECT_TRUE(matches(out, "debug: Backtrace \\[\\{ fn: \"\\(anonymous namespace\\)::probe_captures\\(bool\\)\", "
                             "file: \"/[^\"]*/backtrace_probe\\.cpp\", line: [0-9]+ \\}, \\{ fn: \"main\", "))
        << out;
    EXPECT_EQ(out.find("<unknown> }"), std::string::npos) << out;
}

// A frame holding an inlined call shows two functions: in a panic
// backtrace each is a numbered frame of its own (same address in the full
// style); in `Backtrace`'s Display the second is a 6-space continuation of
// the first (27 spaces in the alternate form, past the address).
TEST(BacktraceProcess, AFrameWithAnInlinedCall) {
    const std::string frame_pair =
        " *([0-9]+): [^\n]*probe_inlined_raise[^\n]*\n"
        "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n"
        " *([0-9]+): [^\n]*probe_calls_inlined[^\n]*\n"
        "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n";
    const std::string out = run("inlined", {"QUON_BACKTRACE=1"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(frame_pair))) << out;
    EXPECT_EQ(std::stoi(m[2].str()), std::stoi(m[1].str()) + 1) << out;

    const std::string full = run("inlined", {"QUON_BACKTRACE=full"});
    std::smatch f;
    ASSERT_TRUE(std::regex_search(full, f,
                                  std::regex(" *[0-9]+: +(0x[0-9a-f]+) - [^\n]*probe_inlined_raise[^\n]*\n"
                                             " {18}             at [^\n]*\n"
                                             " *[0-9]+: +(0x[0-9a-f]+) - [^\n]*probe_calls_inlined")))
        << full;
    EXPECT_EQ(f[1].str(), f[2].str());

    const std::string shown = run("inlined_capture", {});
    EXPECT_TRUE(matches(shown, "display:\n   0: [^\n]*probe_inlined_capture[^\n]*\n"
                               "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n"
                               "      [^ \n][^\n]*probe_captures_inlined[^\n]*\n"
                               "             at /[^\n]*/backtrace_probe\\.cpp:[0-9]+:[0-9]+\n"
                               "   1: main\n"))
        << shown;
    EXPECT_TRUE(matches(shown, "\n *[0-9]+: +0x[0-9a-f]+ - [^\n]*probe_inlined_capture[^\n]*\n"
                               " {18}             at [^\n]*\n"
                               " {27}[^ \n][^\n]*probe_captures_inlined[^\n]*\n"))
        << shown;
}

}  // namespace
}  // namespace quon
