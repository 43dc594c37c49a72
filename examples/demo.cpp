// A tour of what the runtime library can do so far: formatting through the
// template engine (widths, fill, alignment, signs, radixes), integer forms
// and parsing, Debug forms written with the builders, I/O errors, time spans
// and the monotonic clock, paths and the environment, threads, one-time
// initialisation and captured output, files, hashing, panics, sockets and
// child processes. The program starts through the library's start-up routine
// and prints with its own `println`, through the line-buffered standard output.
#include "quon.hpp"

namespace demo {

using namespace quon;

// Kept an aggregate so that `Shape` can initialise its corners with nested braces.
struct Point {
    int x;
    int y;
};

// `name` is a view and does not own its text; the demo gives it a literal, which lives as long as
// the program.
struct Shape {
    str name;
    Point corners[2];
    Option<int> layer;
};

}  // namespace demo

// An explicit specialisation has to be declared before the first use that would need it, so both
// stand ahead of `demo_main`. `{:?}` on a `Point` ends up here.
template <>
struct quon::fmt::Impl<demo::Point, quon::fmt::Debug> {
    static fmt::Result fmt(const demo::Point& p, Formatter& f) {
        return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
    }
};
template <>
struct quon::fmt::Impl<demo::Shape, quon::fmt::Debug> {
    static fmt::Result fmt(const demo::Shape& s, Formatter& f) {
        // The corners are formatted through the `Point` specialisation above, and `layer` through
        // the library's own support for `Option`.
        return f.debug_struct("Shape")
            .field("name", s.name)
            .field("from", s.corners[0])
            .field("to", s.corners[1])
            .field("layer", s.layer)
            .finish_non_exhaustive();
    }
};

int demo_main() {
    using namespace quon;
    // Adds no newline, so the format strings passed to it carry their own. Later sections use
    // `println`, which ends the line itself.
    auto print = [](const fmt::Arguments& a) { io::_print(a); };
    // Taken before any output, so that the elapsed time printed at the end covers the whole tour.
    const time::Instant started = time::Instant::now();

    print(fmt::format_args<"== widths and alignment\n">());
    print(fmt::format_args<"[{:<10}] [{:^10}] [{:>10}]\n">(str("left"), str("centre"), str("right")));
    // "fill" leaves 6 of 10 columns, so three stars go on either side; `.5` cuts the text to
    // "trunc"; `3$` takes the width from argument 3, which is 7, and puts four spaces before
    // "dyn".
    print(fmt::format_args<"[{:*^10}] [{:.5}] [{:>3$}]\n">(str("fill"), str("truncated"), str("dyn"), 7));
    print(fmt::format_args<"[{:+}] [{:08}] [{:#x}] [{:#b}] [{:o}]\n">(42, -42, 255, 5, 8));

    print(fmt::format_args<"== integers\n">());
    // Shifted as an unsigned value and then cast, because the set bit lands in the sign position;
    // the result is -2^127, the lowest `i128`.
    const i128 i128_min = static_cast<i128>(u128{1} << 127);
    // In `{:#010b}` the width of 10 includes the prefix, so 5 becomes 0b00000101.
    print(fmt::format_args<"{} {}\n{:e} {:.2e} {:+08e} {:#x?} {:#010b}\n">(~u128{0}, i128_min, 1234500, 999, -12, 255,
                                                                         u8{5}));
    // -128 is the lowest `i8` and parses, 256 is one more than a `u8` holds and gives an error,
    // and "zz" in base 36 is 35 * 36 + 35 = 1295.
    print(fmt::format_args<"{:?} {:?} {:?}\n">(num::from_str<i8>("-128"), num::from_str<u8>("256"),
                                                num::from_str_radix<u32>("zz", 36)));
    // `error()` is read without a test because zero can never be a `NonZeroU32`.
    print(fmt::format_args<"{}\n">(num::from_str<num::NonZeroU32>("0").error()));

    print(fmt::format_args<"== Debug builders\n">());
    const demo::Point p{3, -4};
    const demo::Shape shape{"square", {{0, 0}, {2, 2}}, Some(1)};
    const Option<int> none;
    const Result<int, demo::Point> bad = Err(p);
    print(fmt::format_args<"{:?}\n{:?} {:?} {:?}\n">(p, Option<demo::Point>(Some(p)), none, bad));
    print(fmt::format_args<"{:?}\n{:#?}\n">(shape, shape));
    // The last character of the text is a combining accent, U+0301, which has the grapheme-extend
    // property; the tab and the quotes need escapes as well.
    print(fmt::format_args<"{:?} {:?}\n">(str("tab\there, \"quoted\", e\u0301"), U'\''));

    print(fmt::format_args<"== strings, vectors and lossy decoding\n">());
    Vec<String> words;
    for (str w : {str("growable"), str("owned"), str("text")}) words.push(format<"<{:^10}>">(w));
    print(fmt::format_args<"{:?} (capacity {})\n">(words, words.capacity()));
    // Valid up to index 6, where FF can never occur in UTF-8. E2 82 then begins a three-byte
    // sequence that '!' cuts short, so the lossy forms have two faults to replace.
    const u8 bytes[] = {'c', 'a', 'f', 0xC3, 0xA9, ' ', 0xFF, 0xE2, 0x82, '!'};
    const Slice<const u8> raw(bytes, sizeof bytes);
    const Result<str, text::Utf8Error> checked = text::from_utf8(raw);
    print(fmt::format_args<"from_utf8: {}\n">(checked.error()));
    print(fmt::format_args<"lossy: {} / {:?}\n">(String::from_utf8_lossy(raw), text::Utf8Lossy::from_bytes(raw)));

    print(fmt::format_args<"== floating point\n">());
    // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits to be read back
    // exactly. -0.000123 gives -1.23e-4, eight characters set to the right in ten columns.
    print(fmt::format_args<"{} {} {:e} {:.3} {:>+10.2e} {:?}\n">(0.1 + 0.2, 1e21, 6.02214076e23, 3.14159, -0.000123, 1.0));
    // "1e" has an exponent mark without digits, so it shows the error side.
    print(fmt::format_args<"{:?} {:?}\n">(num::dec2flt::from_str<double>("2.5e-3"), num::dec2flt::from_str<double>("1e")));

    print(fmt::format_args<"== Unicode 13.0.0 case mapping, search and sorting\n">());
    // Each text needs more than a one-to-one mapping: ß becomes two letters, the last Σ becomes ς,
    // and İ becomes i followed by a combining dot.
    print(fmt::format_args<"{} {} {}\n">(text::to_uppercase("straße"), text::to_lowercase("ΟΔΟΣ"), text::to_lowercase("İ")));
    const str line = "the quick brown fox jumps over the lazy dog";
    // Positions count bytes from the start: "fox" is at 16 and the last "the" at 31.
    print(fmt::format_args<"find fox: {:?}, rfind the: {:?}, replace: {}\n">(text::find(line, "fox"), text::rfind(line, "the"),
                                                                             text::replace(line, "the", "a")));
    Vec<str> parts;
    for (str w : text::split_whitespace(line)) parts.push(w);
    // The elements are views into `line`, so sorting moves no text. "the" occurs twice, but equal
    // words look the same in either order, so an unstable sort is enough.
    slice::sort_unstable(parts.as_mut_slice());
    print(fmt::format_args<"sorted words: {:?}\n">(parts));

    print(fmt::format_args<"== processor features\n">());
    // What is printed depends on the processor the demo runs on.
    for (const u32 bit : detect::features())
        if (detect::test(bit)) print(fmt::format_args<"{} ">(detect::Feature::to_str(bit)));
    print(fmt::format_args<"\n">());

    print(fmt::format_args<"== I/O errors\n">());
    // Error number 2 is ENOENT on Linux, no such file or directory. The next two errors carry only
    // a kind, and a kind with a message.
    const io::Error missing = io::Error::from_raw_os_error(2);
    print(fmt::format_args<"{}\n{:?}\n">(missing, missing));
    const io::Error eof = io::ErrorKind::UnexpectedEof;
    print(fmt::format_args<"{} / {:?}\n">(eof, eof));
    const io::Error custom = io::Error::new_(io::ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    print(fmt::format_args<"{} / {:?}\n">(custom, custom));
    // A descriptor view written to through `write_fmt`; descriptor 1 is the
    // process's, so it is handed back with `into_raw` before the view dies.
    {
        // The write below goes directly to the descriptor and bypasses the buffer, so text still
        // waiting there would otherwise appear after it.
        io::stdout().flush().unwrap();
        sys::unix::FileDesc stdout_fd(1);
        io::SharedWriter<sys::unix::FileDesc> raw(stdout_fd);
        (void)raw.write_fmt(fmt::format_args<"written straight to {:?}\n">(stdout_fd));
        (void)static_cast<sys::unix::FileDesc&&>(stdout_fd).into_raw();
    }

    print(fmt::format_args<"== time spans and the monotonic clock\n">());
    // Chosen for the units and the rounding: 1.5 s, 1.000001 ms, 1.5 µs and 999.999999 ms. At two
    // decimals the last one carries through its row of nines.
    const time::Duration spans[] = {time::Duration(1, 500000000), time::Duration::from_nanos(1000001),
                                    time::Duration::from_nanos(1500), time::Duration::from_nanos(999999999)};
    print(fmt::format_args<"{:?} {:?} {:.0?} {:.2?} {:+?}\n">(spans[0], spans[1], spans[2], spans[3], spans[0]));
    // The division drops the remainder and gives 3.333333333 s. In the product 500,000,000 ns * 3
    // exceeds a second, so one second carries over and the result is 4.5 s.
    print(fmt::format_args<"(10 s) / 3 = {:?}; 1.5 s * 3 = {:?}\n">(time::Duration::from_secs(10) / 3u, spans[0] * 3u));

    print(fmt::format_args<"== paths and OS strings\n">());
    // Doubled slashes, a `.` and a trailing slash, none of which names a component of its own.
    const path::Path lib("/usr//lib/./libquon.so.0.1/");
    print(fmt::format_args<"path {:?}\n  components {:?}\n  from the back:">(lib, lib.components()));
    // A separate iterator, because `next_back` uses up what it walks over.
    path::Components back = lib.components();
    for (Option<path::Component> c = back.next_back(); c.is_some(); c = back.next_back())
        print(fmt::format_args<" {:?}">(c.value()));
    // The extension starts after the last dot, so it is "1" and the stem is "libquon.so.0".
    print(fmt::format_args<"\n  parent {:?}, file_stem {:?}, extension {:?}\n">(lib.parent(), lib.file_stem(), lib.extension()));
    const u8 os_bytes[] = {'c', 'a', 'f', 0xC3, 0xA9, '\t', 0xFF};
    const ffi::OsStr os = ffi::OsStr::from_bytes(Slice<const u8>(os_bytes));
    // A C string cannot hold a zero byte inside. These bytes have none, so the `unwrap` succeeds
    // even though FF is not valid UTF-8.
    print(fmt::format_args<"OS string {:?}, as a C string {:?}\n">(os, ffi::CString::new_(os.as_bytes()).unwrap()));


    print(fmt::format_args<"== arguments and environment\n">());
    print(fmt::format_args<"arguments: {:?}\n">(env::args_os()));
    // Changes the environment of the whole process, and is done before the first `spawn` below
    // because other threads may not read the environment during a change.
    env::set_var("QUON_DEMO", "set by the demo");
    print(fmt::format_args<"QUON_DEMO={:?} HOME={:?} missing={:?}\n">(env::var("QUON_DEMO"), env::var_os("HOME"),
                                                                       env::var("QUON_DEMO_MISSING")));
    print(fmt::format_args<"temp_dir {:?}, current_exe {:?}\n">(env::temp_dir(), env::current_exe()));
    // The environment changes of a command, kept in byte-wise key order.
    process::EnvMap changes;
    for (const str name : {str("PATH"), str("HOME"), str("LANG"), str("EDITOR")})
        (void)changes.insert(ffi::OsString(ffi::OsStr(name)), ffi::OsString(ffi::OsStr("set")));
    (void)changes.insert(ffi::OsString(ffi::OsStr("TMPDIR")), None);
    // The order is EDITOR, HOME, LANG, PATH, TMPDIR, whatever the order of insertion. TMPDIR was
    // given `None` where the others have a value.
    print(fmt::format_args<"environment changes in key order: {:?}\n">(changes));


    println<"== threads, Once and captured output">();
    // The inner closure holds its own copy of `n`, so it stays valid after `worker` returns and
    // can run on another thread. The sums are n(n + 1)/2: 5050 for 100 and 500500 for 1000.
    auto worker = [](u64 n) {
        return [n] {
            u64 sum = 0;
            for (u64 i = 1; i <= n; ++i) sum += i;
            return sum;
        };
    };
    auto first = thread::Builder().name(String::from("summer-100")).spawn(worker(100)).unwrap();
    auto second = thread::Builder().name(String::from("summer-1000")).spawn(worker(1000)).unwrap();
    // The names are copied while the handles are still whole: `join` is called on an rvalue and
    // takes the handle over, and C++ does not fix the order in which the arguments of one call are
    // evaluated.
    const String first_name = String::from(first.thread().name().unwrap());
    const String second_name = String::from(second.thread().name().unwrap());
    println<"{} returned {:?}, {} returned {:?}">(first_name, static_cast<decltype(first)&&>(first).join(), second_name,
                                                   static_cast<decltype(second)&&>(second).join());
    // `constinit` makes the compiler reject the variable unless it is initialised at compile time,
    // so no start-up code runs for it. Of the three calls in the loop only the first runs the
    // closure.
    static constinit sync::Once once;
    for (int i = 0; i < 3; ++i) once.call_once([] { println<"the Once ran its initialiser (once)">(); });
    // The clone given to the capture refers to the same buffer, which is how the text can be read
    // through `sink` afterwards.
    io::OutputCapture sink = sync::Shared<sync::Mutex<Vec<u8>>>::make();
    (void)io::set_output_capture(Some(sink.clone()));
    println<"this line goes into the capture">();
    (void)io::set_output_capture(None);
    {
        // Capturing has ended by now, so the `println` below does not write into the buffer whose
        // lock is held here. The block releases the lock at its end. The line has 31 characters,
        // 32 with its newline.
        auto captured = sink->lock().unwrap();
        println<"captured {} bytes: {:?}">(captured->len(), String::from_utf8_lossy(captured->as_slice()));
    }

    println<"== files and directories">();
    // The name is the same on every run, so anything left by an earlier run is removed first; that
    // result is ignored because usually nothing is there.
    const path::PathBuf scratch = env::temp_dir().as_path().join(path::Path(str("quon-demo-files")));
    (void)fs::remove_dir_all(scratch);
    fs::create_dir_all(scratch.as_path().join(path::Path(str("nested/deeper")))).unwrap();
    const path::PathBuf note = scratch.as_path().join(path::Path(str("note.txt")));
    fs::write(note, str("written by the demo\n")).unwrap();
    println<"read back {:?}">(fs::read_to_string(note).unwrap());
    const fs::Metadata meta = fs::metadata(note).unwrap();
    // The mask keeps the nine permission bits and drops the file-type bits that share the mode.
    // The file has 20 bytes, newline included.
    println<"{} bytes, a file: {}, mode {:o}">(meta.len(), meta.is_file(), meta.permissions().mode() & 0777);
    println<"copied {} bytes">(fs::copy(note, scratch.as_path().join(path::Path(str("copy.txt")))).unwrap());
    Vec<String> names;
    fs::ReadDir listing = fs::read_dir(scratch).unwrap();
    // `None` ends the listing, while an entry can also be an error of its own, hence the second
    // `unwrap`.
    for (Option<io::Result<fs::DirEntry>> e = listing.next(); e.is_some(); e = listing.next())
        names.push(String::from_utf8_lossy(e.value().unwrap().file_name().as_bytes()).into_owned());
    // The system returns entries in no fixed order; sorting makes the output repeatable: copy.txt,
    // nested, note.txt.
    slice::sort_by(names.as_mut_slice(), [](const String& a, const String& b) { return a.as_str() < b.as_str(); });
    println<"listing: {:?}">(names);
    fs::remove_dir_all(scratch).unwrap();
    println<"after remove_dir_all it exists: {}">(path::Path(scratch.as_path()).exists());

    println<"== hashing">();
    collections::hash::DefaultHasher zero_keys = collections::hash::DefaultHasher::new_();
    // The length of 3 leaves out the literal's terminating zero byte.
    zero_keys.write(Slice<const u8>(reinterpret_cast<const u8*>("abc"), 3));
    println<"SipHash-1-3 of \"abc\" under zero keys: {:016x}; {:?}">(zero_keys.finish(), zero_keys);
    println<"[{:>22?}] keys stay secret">(collections::hash::RandomState::new_());

    println<"== panics unwind and are caught">();
    // The hook serves the whole process, so it also reports the panic of the thread started below,
    // until `take_hook` removes it.
    panic::set_hook(panic::Hook::new_([](const PanicInfo& info) {
        eprintln<"[hook] a panic at line {}">(info.location().line());
    }));
    auto caught = panic::catch_unwind([] { return Option<int>(None).expect("the value is missing"); });
    println<"catch_unwind gave an error: {}, payload {:?}">(caught.is_err(), caught.error().as_str());
    auto failing = thread::Builder().name(String::from("doomed")).spawn([] {
        Vec<int> empty;
        // The vector is empty, so index 3 is out of range and panics. The unwinding ends this
        // thread alone, and `join` hands the payload to the caller.
        return empty.as_slice()[3];
    }).unwrap();
    auto joined = static_cast<decltype(failing)&&>(failing).join();
    println<"the thread's panic reached join: {}, payload {:?}">(joined.is_err(), joined.error().as_str());
    (void)panic::take_hook();

    println<"== network addresses and loopback sockets">();
    // Has two runs of two zero groups, of which only one may be shortened to `::`; the standard
    // text form picks the first, giving 2001:db8::1:0:0:1.
    const net::Ipv6Addr compressed = net::Ipv6Addr::from_str("2001:db8:0:0:1:0:0:1").unwrap();
    const net::Ipv6Addr mapped = net::Ipv6Addr::from_str("::ffff:192.0.2.1").unwrap();
    // The brackets keep the address's colons apart from the port, and `%3` is the scope id that a
    // link-local address needs.
    const net::SocketAddr scoped = net::SocketAddr::from_str("[fe80::1%3]:8080").unwrap();
    const net::Ipv4Addr v4 = net::Ipv4Addr::from_str("192.168.1.20").unwrap();
    println<"{} {} {} [{:>16}]">(compressed, mapped, scoped, v4);
    println<"private {} documentation {} global {}; {:?} maps to {:?}">(v4.is_private(), compressed.is_documentation(),
                                                                       compressed.is_global(), mapped,
                                                                       mapped.to_ipv4_mapped());
    println<"{} / {:?}">(net::Ipv4Addr::from_str("1.2.3").unwrap_err(), net::Ipv4Addr::from_str("1.2.3").unwrap_err());
    // The name may resolve to both an IPv4 and an IPv6 address, so the result is walked with a
    // loop.
    net::SocketAddrs local = net::to_socket_addrs(str("localhost:7")).unwrap();
    for (Option<net::SocketAddr> a = local.next(); a.is_some(); a = local.next()) println<"localhost -> {}">(a.value());
    // Port 0 lets the system pick a free port, which is why the client asks the listener for its
    // address.
    const net::SocketAddr any = net::SocketAddr(net::IpAddr(net::Ipv4Addr::LOCALHOST), 0);
    net::TcpListener listener = net::TcpListener::bind(any).unwrap();
    // Works on a single thread because the system completes the connection in the listener's queue
    // before `accept` is called.
    net::TcpStream client = net::TcpStream::connect(listener.local_addr().unwrap()).unwrap();
    net::TcpAccepted server = listener.accept().unwrap();
    client.write_all(Slice<const u8>(reinterpret_cast<const u8*>("echo"), 4)).unwrap();
    u8 echo[4];
    // TCP keeps no message boundaries, so four bytes written at once may arrive in parts;
    // `read_exact` waits for all four.
    server.stream.read_exact(Slice<u8>(echo)).unwrap();
    server.stream.write_all(Slice<const u8>(echo)).unwrap();
    client.read_exact(Slice<u8>(echo)).unwrap();
    println<"tcp echo {:?} over {:?}">(str::from_utf8_unchecked(echo, 4), client);

    println<"== child processes">();
    process::Child cat = process::Command::new_("cat")
                             .stdin(process::Stdio::piped())
                             .stdout(process::Stdio::piped())
                             .spawn()
                             .unwrap();
    cat.stdin.value().write_all(Slice<const u8>(reinterpret_cast<const u8*>("through a pipe"), 14)).unwrap();
    // `cat` ends only when its input does, so the wait cannot finish until the write end of the
    // pipe, still held by the child object moved in here, is closed.
    process::Output echoed = static_cast<process::Child&&>(cat).wait_with_output().unwrap();
    println<"cat echoed {:?} and ended with {}">(str::from_utf8_unchecked(echoed.stdout.as_slice().data(), echoed.stdout.len()),
                                              echoed.status);
    // Covers both streams and a non-zero code in one run: "out" on standard output, "err" on
    // standard error, and status 3.
    process::Output listed = process::Command::new_("sh").arg("-c").arg("echo out; echo err >&2; exit 3").output().unwrap();
    println<"{:?}">(listed);
    process::Child sleeper = process::Command::new_("sleep").arg("10").spawn().unwrap();
    sleeper.kill().unwrap();
    // Collects the killed child, which would otherwise stay behind as a zombie. It returns
    // promptly instead of after ten seconds, and the status reports a signal rather than an exit
    // code.
    const process::ExitStatus killed = sleeper.wait().unwrap();
    println<"killed sleep: {} (signal {:?}, code {:?}); {:?}">(killed, killed.signal(), killed.code(), killed);
    // The ids change from run to run, so only a yes or no is printed.
    println<"this process and its parent have ids: {}">(process::id() != 0 && process::parent_id() != 0);

    println<"this demo ran for {:.1?}">(started.elapsed());
    // Written out by the exit's cleanup although no newline follows.
    print(fmt::format_args<"the end, through process::exit">());
    // Ends the process with status 0, which is why `demo_main` has no return statement.
    process::exit(0);
}

int main(int argc, char** argv) { return quon::rt::lang_start(argc, argv, [] { return demo_main(); }); }
