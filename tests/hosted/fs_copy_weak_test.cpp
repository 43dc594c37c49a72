// Optional functions looked up by name: the loader's own answer, one lookup
// per name for the life of the cache, and no lookup for a malformed name.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/weak.hpp"

namespace quon::sys::unix {
namespace {

using fault::Call;

TEST(FsCopyWeakTest, APresentNameGivesTheLoadersAddressAfterOneLookup) {
    Weak getpid_fn("getpid");
    fault::Scope scope;
    fault::record();
    void* first = getpid_fn.get();
    EXPECT_EQ(first, ::dlsym(RTLD_DEFAULT, "getpid"));
    EXPECT_NE(first, nullptr);
    using Fn = int (*)();
    const Fn call = getpid_fn.get<Fn>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(), static_cast<int>(::getpid()));
    EXPECT_EQ(fault::count_of(Call::Dlsym), 1u);
}

TEST(FsCopyWeakTest, AnAbsentNameIsNullAndIsNotLookedUpAgain) {
    for (Weak* w : {new Weak("fclonefileat"), new Weak("quon_no_such_function_anywhere")}) {
        fault::Scope scope;
        fault::record();
        EXPECT_EQ(w->get(), nullptr) << w->name();
        EXPECT_EQ(w->get(), nullptr) << w->name();
        EXPECT_EQ(fault::count_of(Call::Dlsym), 1u) << w->name();
        delete w;
    }
}

TEST(FsCopyWeakTest, ANameWithAnInteriorZeroIsAbsentWithoutALookup) {
    // "getpid" itself exists: only the stray 0 byte makes the name absent.
    Weak malformed("getpid\0x");
    Weak empty("");
    fault::Scope scope;
    fault::record();
    EXPECT_EQ(malformed.get(), nullptr);
    EXPECT_EQ(malformed.get(), nullptr);
    EXPECT_EQ(fault::count_of(Call::Dlsym), 0u);
    // The empty name is well formed: it is looked up, and found absent.
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(fault::count_of(Call::Dlsym), 1u);
}

TEST(FsCopyWeakTest, ALookupThatFindsNothingIsCachedAsAbsent) {
    // The seam makes the loader answer "not found" for a name that exists:
    // the cache then keeps that answer rather than asking again.
    Weak getpid_fn("getpid");
    fault::Scope scope;
    fault::fail(Call::Dlsym, 1);
    fault::record();
    EXPECT_EQ(getpid_fn.get(), nullptr);
    EXPECT_EQ(getpid_fn.get(), nullptr);
    EXPECT_EQ(fault::count_of(Call::Dlsym), 1u);
}

}  // namespace
}  // namespace quon::sys::unix
