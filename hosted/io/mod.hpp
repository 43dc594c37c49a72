// The byte-stream interfaces of the hosted layer and the small streams built
// on them, in one include.
//
// `Read`, `BufRead`, `Write` and `Seek` are abstract classes whose virtual
// slots come in the interfaces' order; the provided operations (read to end,
// exact reads, delimiter-bounded reads, complete and formatted writes) are
// ordinary virtual members with bodies, which an implementation keeps or
// overrides. This one mechanism was chosen over static dispatch because:
//   - the provided loops are compiled once, inside the library, instead of
//     once per stream type in every program that uses them; the library
//     holds the shared, non-generic support and this is exactly that;
//   - dynamic dispatch is needed anyway (the formatting engine reaches the
//     `write_fmt` adapter through `fmt::Write`, and the standard streams hand
//     their locked writers to code that knows only the interface), and one
//     interface serves both uses with no separate type-erasing adapter;
//   - overriding a provided operation (a buffered reader's `read_to_end`, a
//     line writer's `write_all`) is plain C++, with no detection machinery;
//   - it is the shape of `fmt::Write` in the freestanding layer.
// The cost is an indirect call per operation, which is nothing beside the
// system call behind a descriptor; a caller holding the concrete type of a
// `final` stream calls it directly.
//
// The interfaces have protected, non-virtual destructors: streams are owned
// by their concrete type and used through references, never deleted through
// an interface.
//
// Streams whose transfers work through a shared reference (a descriptor
// keeps its position in the kernel) present themselves, as a value or as a
// const reference, through `SharedReader`/`SharedWriter` (shared.hpp). Every
// loop retries `Interrupted` and never returns it (loop.hpp).
#pragma once

#include "hosted/io/cursor.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/impls.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/seek.hpp"
#include "hosted/io/shared.hpp"
#include "hosted/io/util.hpp"
#include "hosted/io/write.hpp"
