// Paths handed to the system as C strings: the stack-buffer way for short
// paths and the allocating way give the callee the same bytes and fail with
// the same error, at every length around the buffer's size and with a 0 byte
// anywhere; neither calls the callee for bytes holding a 0 byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/sys_common/small_c_string.hpp"
#include "support/string_sink.hpp"

namespace quon::sys_common {
namespace {

using test::render;

struct Seen {
    int calls = 0;
    std::string bytes;  // what the callee found up to the terminator
};

std::string outcome(const io::Result<usize>& r) {
    return r.is_ok() ? "Ok " + std::to_string(r.value()) : render<"{:?}">(r.error());
}

TEST(SmallCString, BothWaysAgreeAtEveryLengthAndNulPosition) {
    std::vector<usize> lengths = {0, 1, 2, 100};
    for (usize n = MAX_STACK_ALLOCATION - 3; n <= MAX_STACK_ALLOCATION + 3; ++n) lengths.push_back(n);
    lengths.push_back(4096);
    int stack_ok = 0, failures = 0;
    for (usize n : lengths) {
        std::string plain(n, 'a');
        for (usize i = 0; i < n; ++i) plain[i] = static_cast<char>('a' + i % 26);
        if (n > 0) plain[n - 1] = static_cast<char>(0xff);  // not UTF-8: bytes are bytes
        std::vector<std::string> inputs = {plain};
        if (n > 0)
            for (usize at : {usize{0}, n / 2, n - 1}) {
                std::string with_nul = plain;
                with_nul[at] = '\0';
                inputs.push_back(with_nul);
            }
        for (const std::string& input : inputs) {
            SCOPED_TRACE("length " + std::to_string(n) + ", nul at " + std::to_string(input.find('\0')));
            const Slice<const u8> bytes(reinterpret_cast<const u8*>(input.data()), input.size());
            Seen fast, slow;
            auto fast_callee = [&](const char* c) -> io::Result<usize> {
                ++fast.calls;
                fast.bytes = c;
                return Ok(fast.bytes.size());
            };
            auto slow_callee = [&](const char* c) -> io::Result<usize> {
                ++slow.calls;
                slow.bytes = c;
                return Ok(slow.bytes.size());
            };
            const io::Result<usize> a = run_with_cstr(bytes, fast_callee);
            const io::Result<usize> b = run_with_cstr_allocating(bytes, slow_callee);
            EXPECT_EQ(outcome(a), outcome(b));
            EXPECT_EQ(fast.calls, slow.calls);
            EXPECT_EQ(fast.bytes, slow.bytes);
            const bool has_nul = input.find('\0') != std::string::npos;
            EXPECT_EQ(fast.calls, has_nul ? 0 : 1);
            if (has_nul) {
                ++failures;
                ASSERT_TRUE(a.is_err());
                EXPECT_EQ(a.error().kind(), io::ErrorKind::InvalidInput);
                EXPECT_EQ(render<"{}">(a.error()), "data provided contains a nul byte");
            } else {
                EXPECT_EQ(fast.bytes, input);
                stack_ok += n < MAX_STACK_ALLOCATION;
            }
        }
    }
    EXPECT_EQ(stack_ok, 7);
    EXPECT_GT(failures, 0);
}

TEST(SmallCString, PathsUseTheirBytes) {
    const u8 raw[] = {'/', 't', 0x80, 'x'};
    const path::Path p = path::Path::from_bytes(Slice<const u8>(raw, 4));
    std::string seen;
    io::Result<usize> r = run_path_with_cstr(p, [&](const char* c) -> io::Result<usize> {
        seen = c;
        return Ok(seen.size());
    });
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(seen, std::string("/t\x80x"));
}

}  // namespace
}  // namespace quon::sys_common
