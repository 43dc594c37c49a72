// The system allocator's routing rules, the out-of-memory path and the
// allocation-error hook.
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/alloc/oom.hpp"
#include "hosted/alloc/system.hpp"
#include "hosted/sys_common/util.hpp"
#include "support/string_sink.hpp"

namespace quon::alloc {
namespace {

using testing::KilledBySignal;

bool aligned(const void* p, usize align) { return reinterpret_cast<usize>(p) % align == 0; }

TEST(SystemAlloc, EveryAlignmentUpTo2To31IsServed) {
    // (size, align) pairs on both sides of the malloc rule: alignment at most
    // 16 and not above the size. posix_memalign refuses alignments below the
    // pointer size, so a block for (2, 4) shows that at least 8 was asked.
    struct Case {
        usize size, align;
    };
    // By the rule above (1, 1) and (16, 16) belong to malloc; (7, 8) does not because its
    // alignment exceeds the size, nor (64, 32) because it exceeds 16. Zero sizes are included
    // since they must still yield a non-null pointer.
    const Case cases[] = {{1, 1}, {2, 4}, {0, 1}, {0, 16}, {7, 8}, {16, 16}, {1, 32}, {64, 32}, {100, 4096},
                          {8, usize{1} << 20}};
    for (const Case& c : cases) {
        for (bool zeroed : {false, true}) {
            u8* p = static_cast<u8*>(zeroed ? __qdl_alloc_zeroed(c.size, c.align) : __qdl_alloc(c.size, c.align));
            ASSERT_NE(p, nullptr) << c.size << " " << c.align;
            // The expected alignment is raised to 8 just for alignments below 8 that exceed their
            // size: (2, 4) is checked against 8, (1, 1) against 1, and (7, 8) against 8 as asked.
            EXPECT_TRUE(aligned(p, c.align < 8 && c.align > c.size ? 8 : c.align)) << c.size << " " << c.align;
            for (usize i = 0; zeroed && i < c.size; ++i) ASSERT_EQ(p[i], 0);
            __qdl_dealloc(p, c.size, c.align);
        }
    }
}

TEST(SystemAlloc, AnAlignmentAbove2To31FailsWithoutTheCLibrary) {
    for (usize align : {usize{1} << 32, usize{1} << 40}) {
        EXPECT_EQ(__qdl_alloc(8, align), nullptr);
        EXPECT_EQ(__qdl_alloc_zeroed(8, align), nullptr);
        EXPECT_EQ(System{}.allocate(Layout::from_size_align_unchecked(1, align)), nullptr);
    }
}

TEST(SystemAlloc, ReallocKeepsContentsAndAlignment) {
    // With 16 the block changes sides of the malloc rule: 40 and 1000 bytes satisfy it, the final
    // 10 do not. Alignment 1 stays inside throughout, 32 and 4096 outside.
    for (usize align : {usize{1}, usize{16}, usize{32}, usize{4096}}) {
        u8* p = static_cast<u8*>(__qdl_alloc(40, align));
        ASSERT_NE(p, nullptr);
        for (u8 i = 0; i < 40; ++i) p[i] = i;
        u8* grown = static_cast<u8*>(__qdl_realloc(p, 40, align, 1000));
        ASSERT_NE(grown, nullptr);
        EXPECT_TRUE(aligned(grown, align));
        for (u8 i = 0; i < 40; ++i) ASSERT_EQ(grown[i], i);
        u8* shrunk = static_cast<u8*>(__qdl_realloc(grown, 1000, align, 10));
        ASSERT_NE(shrunk, nullptr);
        EXPECT_TRUE(aligned(shrunk, align));
        for (u8 i = 0; i < 10; ++i) ASSERT_EQ(shrunk[i], i);
        __qdl_dealloc(shrunk, 10, align);
    }
}

TEST(SystemAlloc, AFailedReallocLeavesTheOldBlockIntact) {
    for (usize align : {usize{8}, usize{64}}) {
        u8* p = static_cast<u8*>(__qdl_alloc(32, align));
        ASSERT_NE(p, nullptr);
        mem::fill(p, 0xAB, 32);
        // 2^62 bytes cannot be provided, so the call returns null. Ownership then stays with the
        // caller: `p` remains valid and is still freed below with its old size.
        EXPECT_EQ(__qdl_realloc(p, 32, align, usize{1} << 62), nullptr);
        for (usize i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0xAB);
        __qdl_dealloc(p, 32, align);
    }
}

TEST(SystemAlloc, EntryPointsAndHandlesReachTheSystemAllocator) {
    const Layout layout = Layout::from_size_align_unchecked(24, 64);
    // Four blocks from four different routes are all freed through one entry point, which works
    // only if the same allocator stands behind them.
    for (void* p : {__quon_alloc(24, 64), __quon_alloc_zeroed(24, 64), Global{}.allocate(layout),
                    System{}.allocate_zeroed(layout)}) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p, 64));
        __quon_dealloc(p, 24, 64);
    }
    EXPECT_EQ(test::render<"{:?}">(System{}), "System");
}

void counting_hook(Layout layout) {
    sys_common::util::dumb_print(fmt::format_args<"hook: {} {}\n">(layout.size(), layout.align()));
}
void other_hook(Layout) {}

TEST(AllocErrorHook, SetAndTake) {
    // Taking a hook returns the current one and puts the default back. This first check relies on
    // no hook being installed in the process yet, and the last take leaves it so.
    EXPECT_EQ(take_alloc_error_hook(), &default_alloc_error_hook);
    set_alloc_error_hook(&counting_hook);
    set_alloc_error_hook(&other_hook);  // replaces the first
    EXPECT_EQ(take_alloc_error_hook(), &other_hook);
    EXPECT_EQ(take_alloc_error_hook(), &default_alloc_error_hook);
}

constexpr usize TERABYTE = usize{1} << 40;

// The sanitizer build notes a refused request on a line of its own before
// the library's output, so each expected text is matched as whole last lines.

TEST(OutOfMemoryDeathTest, ARealUnsatisfiableRequestPrintsAndAborts) {
    EXPECT_EXIT(
        {
            Vec<u8> v;
            v.reserve(TERABYTE);
        },
        KilledBySignal(SIGABRT), "(^|\n)memory allocation of 1099511627776 bytes failed\n$");
    // TERABYTE / 8 elements of 8 bytes make the same 2^40 bytes, and the hook's second number is
    // the alignment of u64. The process aborts even though the hook returns.
    EXPECT_EXIT(
        {
            set_alloc_error_hook(&counting_hook);
            Vec<u64> v;
            v.reserve_exact(TERABYTE / 8);
        },
        KilledBySignal(SIGABRT), "(^|\n)hook: 1099511627776 8\n$");
    // No allocation is attempted here, so no refused-request note precedes the message and the
    // pattern can anchor at the very start.
    EXPECT_EXIT(handle_alloc_error(Layout::from_size_align_unchecked(3, 1)), KilledBySignal(SIGABRT),
                "^memory allocation of 3 bytes failed\n$");
}

// The grow step asks for 8 bytes at alignment 2^32, which the allocator refuses. The error takes
// the request on to `handle_reserve_error`, so the message names the 8 bytes; the alignment is not
// printed.
TEST(OutOfMemoryDeathTest, AnOverAlignedRequestInAContainerEndsInHandleAllocError) {
    struct alignas(4096) Page {
        u8 bytes[4096];
    };
    // A real container cannot ask for an alignment above 2^31; the grow step can.
    EXPECT_EXIT(
        {
            auto r = raw_vec::finish_grow(nullptr, 0, 8, usize{1} << 32);
            if (r.is_err()) raw_vec::handle_reserve_error(r.error());
            Vec<Page> pages;
            pages.reserve(1);
        },
        KilledBySignal(SIGABRT), "^memory allocation of 8 bytes failed\n$");
}

TEST(OutOfMemoryDeathTest, TheAllocationLayersOwnHandlerPanics) {
    // Called directly, this handler reports through a panic message and not through the hook's
    // plain line.
    EXPECT_DEATH(__qdl_oom(TERABYTE, 1), "panicked at 'memory allocation of 1099511627776 bytes failed'");
}

}  // namespace
}  // namespace quon::alloc
