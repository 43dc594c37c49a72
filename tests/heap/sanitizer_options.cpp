// Under AddressSanitizer, an unsatisfiable request must come back as null,
// as it does from the C library, so that the library's own out-of-memory
// and try-reserve paths are what the tests see.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
