// Unix-domain sockets: the path rules of this system's 108-byte record (and
// a full, unterminated name bound behind the library's back), unnamed and
// abstract addresses, the address check, streams through a listener,
// datagrams, peer credentials, close-on-exec of every kind of descriptor,
// and the Debug forms.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/sys/unix/ext/net/mod.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/net_sock_support.hpp"

namespace quon::sys::unix::ext::net {
namespace {

using io::ErrorKind;
using fault::Call;
using test::bytes;
using test::debug;

// A fresh directory under /tmp, removed with everything in it.
class UnixSocketTest : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array and dir_
    // is copied only afterwards. If the assertion fails, gtest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        char tmpl[] = "/tmp/quon-unix-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the names go first. The result of unlink is
        // ignored because a name in the list may never have been bound, as with the over-long
        // paths.
        for (const std::string& p : made_) ::unlink(p.c_str());
        ::rmdir(dir_.c_str());
    }
    // A path in the directory of exactly `length` bytes (at least the
    // directory's length plus 2).
    std::string path_of_length(usize length) {
        std::string p = dir_ + "/";
        // Both sizes are unsigned, so a length below the prefix would wrap to a huge count. The
        // prefix here is 22 bytes (21 for the directory, 1 for the slash): a length of 107 appends
        // 85 n's. Two calls with the same length give the same path.
        p.append(length - p.size(), 'n');
        made_.push_back(p);
        return p;
    }
    std::string path(const char* name) {
        made_.push_back(dir_ + "/" + name);
        return made_.back();
    }
    // The length comes from the string and not from a terminator, so a path with a null byte
    // inside reaches the library whole.
    static quon::path::Path as_path(const std::string& p) {
        return quon::path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(p.data()), p.size()));
    }

    std::string dir_;
    // Each path handed out by path_of_length or path, recorded before use so that a test that
    // stops early still gets its socket files removed.
    std::vector<std::string> made_;
};

// Gives plain text even when there is no pathname, so a wrong address shows up as a readable
// mismatch in EXPECT_EQ.
std::string pathname(const SocketAddr& a) {
    const Option<quon::path::Path> p = a.as_pathname();
    return p.is_some() ? test::text(p.value().as_bytes()) : "<unnamed>";
}

TEST_F(UnixSocketTest, PathsUpTo107BytesBindAndLongerOnesFailFirst) {
    const std::string longest = path_of_length(107);
    UnixListener listener = UnixListener::bind(as_path(longest)).unwrap();
    const SocketAddr local = listener.local_addr().unwrap();
    EXPECT_EQ(pathname(local), longest);
    // The family field, the name and its terminator: 110 bytes, exactly the size of the struct,
    // which makes 107 the longest name that still fits with a terminator.
    EXPECT_EQ(local.raw_len(), 2u + 107 + 1);

    // Recording starts only after the valid listener is bound; its socket calls would otherwise
    // break the check for an empty sequence below.
    fault::Scope scope;
    fault::record();
    struct Case {
        std::string path;
        const char* message;
    };
    // 108 is the first length refused, as it would fill sun_path and leave no byte for the
    // terminator. The third string is built with an explicit length of 8, since construction from
    // the literal alone would stop at the null and give the valid path "/tmp/a".
    const Case cases[] = {
        {path_of_length(108), "path must be shorter than SUN_LEN"},
        {path_of_length(200), "path must be shorter than SUN_LEN"},
        {std::string("/tmp/a\0b", 8), "paths may not contain interior null bytes"},
    };
    for (const Case& c : cases) {
        io::Result<UnixListener> l = UnixListener::bind(as_path(c.path));
        io::Result<UnixStream> s = UnixStream::connect(as_path(c.path));
        io::Result<UnixDatagram> d = UnixDatagram::bind(as_path(c.path));
        // error() is read from all three results below, so each must be known to have failed
        // first.
        ASSERT_TRUE(l.is_err() && s.is_err() && d.is_err());
        for (const io::Error* e : {&l.error(), &s.error(), &d.error()}) {
            EXPECT_EQ(e->kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(test::render<"{}">(*e), c.message);
        }
    }
    // None of them reached a socket call.
    EXPECT_TRUE(test::call_sequence().empty());

    // Unqualified, sockaddr_un is here the library's function from a path to an address; the
    // system struct is written with a leading :: in these tests. An empty path is accepted and
    // counts only the 2-byte family, with no terminator added.
    io::Result<RawUnixAddr> empty = sockaddr_un(quon::path::Path());
    ASSERT_TRUE(empty.is_ok());
    EXPECT_EQ(empty.value().len, 2u);
}

TEST_F(UnixSocketTest, AFullUnterminatedNameIsReadWithinTheRecord) {
    // Bound with the raw calls: the library itself refuses a name of 108 bytes.
    const std::string full = path_of_length(108);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(fd, -1);
    ::sockaddr_un raw{};
    raw.sun_family = AF_UNIX;
    // Copies exactly the 108 name bytes, filling sun_path to its end. A string copy would also
    // write a terminator, one byte outside the array.
    std::memcpy(raw.sun_path, full.data(), 108);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&raw), sizeof raw), 0);
    // The backlog lets the connect below complete although nothing ever calls accept.
    ASSERT_EQ(::listen(fd, 1), 0);
    UnixListener listener{unix::net::Socket(FileDesc(fd))};
    const SocketAddr local = listener.local_addr().unwrap();
    // 2 + 108 + 1: the kernel counts a terminator that has no place in the 110-byte struct. Taking
    // the name's end from this length alone would read past sun_path, so the name has to be
    // bounded by the array as well.
    EXPECT_EQ(local.raw_len(), 111u);  // one past the record
    EXPECT_EQ(pathname(local), full);

    const int cfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(cfd, reinterpret_cast<sockaddr*>(&raw), sizeof raw), 0);
    UnixStream client{unix::net::Socket(FileDesc(cfd))};
    // The same over-long length comes back for the other end's address, so the peer query needs
    // the same bound as the local one.
    const SocketAddr peer = client.peer_addr().unwrap();
    EXPECT_EQ(peer.raw_len(), 111u);
    EXPECT_EQ(pathname(peer), full);
    EXPECT_EQ(debug(peer), "\"" + full + "\" (pathname)");
}

TEST_F(UnixSocketTest, UnnamedAndAbstractAddresses) {
    UnixDatagram unbound = UnixDatagram::unbound().unwrap();
    const SocketAddr none = unbound.local_addr().unwrap();
    EXPECT_TRUE(none.is_unnamed());
    EXPECT_EQ(none.raw_len(), 2u);
    EXPECT_EQ(debug(none), "(unnamed)");

    UnixStreamPair pair = UnixStream::pair().unwrap();
    for (const UnixStream* s : {&pair.first, &pair.second}) {
        EXPECT_EQ(s->local_addr().unwrap().raw_len(), 2u);
        EXPECT_TRUE(s->peer_addr().unwrap().is_unnamed());
    }

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::sockaddr_un raw{};
    raw.sun_family = AF_UNIX;
    std::memcpy(raw.sun_path, "\0quon-abstract", 14);
    // The length is 2 + 14, not sizeof raw: in an abstract name every counted byte belongs to the
    // name, so the struct's trailing zeros would become part of it. The 14 are the leading null
    // and 13 characters.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&raw), 2 + 14), 0);
    UnixDatagram abstract{unix::net::Socket(FileDesc(fd))};
    const SocketAddr a = abstract.local_addr().unwrap();
    EXPECT_EQ(a.raw_len(), 16u);
    // An abstract address has a name in the kernel, yet is_unnamed and the Debug form treat it
    // like one without; only raw_len, 16 against 2, tells them apart.
    EXPECT_TRUE(a.is_unnamed());
    EXPECT_EQ(debug(a), "(unnamed)");
}

TEST(UnixAddressTest, TheCheckReplacesLengthZeroAndRefusesOtherFamilies) {
    c::sockaddr_un raw{};
    raw.sun_family = AF_INET;
    // The family is deliberately wrong: a length of 0 is accepted without regard to it and becomes
    // 2, while the same record with a length of 16 is refused below.
    const SocketAddr zero = SocketAddr::from_parts(raw, 0).unwrap();
    EXPECT_EQ(zero.raw_len(), 2u);
    EXPECT_TRUE(zero.is_unnamed());
    io::Result<SocketAddr> other = SocketAddr::from_parts(raw, 16);
    ASSERT_TRUE(other.is_err());
    EXPECT_EQ(other.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(test::render<"{}">(other.error()), "file descriptor did not correspond to a Unix socket");
    // A pathname with bytes outside printable ASCII shows in the byte-string form.
    raw.sun_family = AF_UNIX;
    // Four bytes are copied: 'a', 0xFF, the newline and the literal's own terminator. The length
    // passed next, 2 + 4, counts that terminator, and the printed form leaves it out.
    std::memcpy(raw.sun_path, "a\xff\n", 4);
    EXPECT_EQ(debug(SocketAddr::from_parts(raw, 2 + 4).unwrap()), "\"a\\xFF\\n\" (pathname)");
}

TEST_F(UnixSocketTest, StreamsThroughAListener) {
    const std::string at = path("stream");
    UnixListener listener = UnixListener::bind(as_path(at)).unwrap();
    // connect returns once the connection is queued on the listener, so one thread can connect
    // first and accept afterwards.
    UnixStream client = UnixStream::connect(as_path(at)).unwrap();
    UnixAccepted got = listener.accept().unwrap();
    EXPECT_TRUE(got.addr.is_unnamed());  // the client has no name
    EXPECT_EQ(pathname(client.peer_addr().unwrap()), at);
    EXPECT_EQ(pathname(got.stream.local_addr().unwrap()), at);

    ASSERT_TRUE(client.write_all(bytes("over")).is_ok());
    u8 buf[8];
    // peek leaves the bytes in the socket, which is why read_exact can still take the same 4.
    EXPECT_EQ(got.stream.peek(Slice<u8>(buf)).unwrap(), 4u);
    ASSERT_TRUE(got.stream.read_exact(Slice<u8>(buf, 4)).is_ok());
    EXPECT_EQ(test::text(Slice<const u8>(buf, 4)), "over");
    const io::IoSlice parts[] = {io::IoSlice(bytes("ve")), io::IoSlice(bytes("c"))};
    EXPECT_EQ(got.stream.write_vectored(Slice<const io::IoSlice>(parts)).unwrap(), 3u);
    // read_to_end returns only at end of stream. Without this shutdown the client would wait
    // forever, as got.stream stays open.
    ASSERT_TRUE(got.stream.shutdown(quon::net::Shutdown::Write).is_ok());
    Vec<u8> all;
    ASSERT_TRUE(client.read_to_end(all).is_ok());
    EXPECT_EQ(test::text(all.as_slice()), "vec");

    // next() blocks while the queue is empty, so the connection must be made before it is asked
    // for.
    UnixStream second = UnixStream::connect(as_path(at)).unwrap();
    Incoming incoming = listener.incoming();
    Option<io::Result<UnixStream>> next = incoming.next();
    ASSERT_TRUE(next.is_some() && next.value().is_ok());
    EXPECT_TRUE(next.value().value().peer_addr().unwrap().is_unnamed());

    // Accepted streams are blocking under a non-blocking listener.
    ASSERT_TRUE(listener.set_nonblocking(true).is_ok());
    // The two earlier connections have both been accepted, so the queue is empty and the call has
    // nothing to return.
    EXPECT_EQ(listener.accept().error().kind(), ErrorKind::WouldBlock);
    UnixStream third = UnixStream::connect(as_path(at)).unwrap();
    UnixAccepted later = listener.accept().unwrap();
    EXPECT_EQ(::fcntl(later.stream.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(listener.take_error().unwrap().is_none());
}

TEST_F(UnixSocketTest, Datagrams) {
    const std::string at_a = path("a"), at_b = path("b");
    UnixDatagram a = UnixDatagram::bind(as_path(at_a)).unwrap();
    UnixDatagram b = UnixDatagram::bind(as_path(at_b)).unwrap();
    ASSERT_EQ(a.send_to(bytes("one"), as_path(at_b)).unwrap(), 3u);
    u8 buf[8];
    // Peeking reports the sender and keeps the datagram queued; the recv_from after it gets the
    // same one.
    const UnixRecvFrom peeked = b.peek_from(Slice<u8>(buf)).unwrap();
    EXPECT_EQ(peeked.len, 3u);
    EXPECT_EQ(pathname(peeked.addr), at_a);
    const UnixRecvFrom got = b.recv_from(Slice<u8>(buf)).unwrap();
    EXPECT_EQ(pathname(got.addr), at_a);
    EXPECT_EQ(test::text(Slice<const u8>(buf, got.len)), "one");

    // Connecting fixes the destination, so the sends below name no path.
    ASSERT_TRUE(a.connect(as_path(at_b)).is_ok());
    EXPECT_EQ(pathname(a.peer_addr().unwrap()), at_b);
    ASSERT_EQ(a.send(bytes("two")).unwrap(), 3u);
    EXPECT_EQ(b.recv(Slice<u8>(buf)).unwrap(), 3u);

    // The peer goes away: the connected socket's next send is refused.
    { UnixDatagram gone(static_cast<UnixDatagram&&>(b)); }
    // Moving b into the inner scope closed its descriptor, but the socket file stays until
    // TearDown. The refusal therefore comes from the missing socket, not from a missing path.
    io::Result<usize> refused = a.send(bytes("three"));
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(refused.error().kind(), ErrorKind::ConnectionRefused);

    UnixDatagramPair pair = UnixDatagram::pair().unwrap();
    ASSERT_EQ(pair.first.send(bytes("p")).unwrap(), 1u);
    EXPECT_EQ(pair.second.peek(Slice<u8>(buf)).unwrap(), 1u);
    EXPECT_TRUE(pair.second.recv_from(Slice<u8>(buf)).unwrap().addr.is_unnamed());
}

TEST(UnixPeerCredTest, APairSeesThisProcess) {
    UnixStreamPair pair = UnixStream::pair().unwrap();
    for (const UnixStream* s : {&pair.first, &pair.second}) {
        // For a socket pair the kernel records the creator's credentials on both ends, so each end
        // reports this process.
        const UCred cred = s->peer_cred().unwrap();
        EXPECT_EQ(cred.uid, ::getuid());
        EXPECT_EQ(cred.gid, ::getgid());
        EXPECT_EQ(cred.pid, Option<i32>(Some(static_cast<i32>(::getpid()))));
    }
    fault::Scope scope;
    fault::record();
    (void)pair.first.peer_cred().unwrap();
    const auto asked = test::records_of(Call::Getsockopt);
    ASSERT_EQ(asked.size(), 1u);  // one query
    // The record packs the level into the high 32 bits and the option into the low ones; with
    // SOL_SOCKET 1 and SO_PEERCRED 17 that is 0x100000011.
    EXPECT_EQ(asked[0].detail, (u64{SOL_SOCKET} << 32) | SO_PEERCRED);
    fault::fail(Call::Getsockopt, ENOTSOCK);
    EXPECT_EQ(pair.first.peer_cred().error().raw_os_error(), Option<i32>(Some(ENOTSOCK)));
}

// Neither accept nor dup passes the flag on to the new descriptor, so each way of making one has
// to ask for it itself. That is why accepted and cloned sockets are checked beside the directly
// created ones.
TEST_F(UnixSocketTest, EveryDescriptorIsCloseOnExec) {
    const std::string at = path("cloexec");
    UnixListener listener = UnixListener::bind(as_path(at)).unwrap();
    UnixStream client = UnixStream::connect(as_path(at)).unwrap();
    UnixAccepted accepted = listener.accept().unwrap();
    UnixStreamPair pair = UnixStream::pair().unwrap();
    UnixDatagramPair dpair = UnixDatagram::pair().unwrap();
    UnixStream clone = pair.first.try_clone().unwrap();
    UnixListener lclone = listener.try_clone().unwrap();
    UnixDatagram dclone = dpair.first.try_clone().unwrap();
    UnixDatagram unbound = UnixDatagram::unbound().unwrap();
    for (const int fd : {listener.as_raw_fd(), client.as_raw_fd(), accepted.stream.as_raw_fd(), pair.first.as_raw_fd(),
                         pair.second.as_raw_fd(), dpair.first.as_raw_fd(), dpair.second.as_raw_fd(),
                         clone.as_raw_fd(), lclone.as_raw_fd(), dclone.as_raw_fd(), unbound.as_raw_fd()})
        EXPECT_TRUE(test::cloexec(fd)) << "descriptor " << fd;
}

TEST_F(UnixSocketTest, DebugForms) {
    const std::string at = path("debug");
    UnixListener listener = UnixListener::bind(as_path(at)).unwrap();
    UnixStreamPair pair = UnixStream::pair().unwrap();
    UnixDatagram unbound = UnixDatagram::unbound().unwrap();
    const Incoming incoming = listener.incoming();
    const UCred cred = pair.first.peer_cred().unwrap();
    // Descriptor numbers, the directory name and the ids differ from run to run, so the expected
    // texts are assembled from live values. The listener's form is kept in a variable because
    // Incoming prints it nested inside its own.
    const std::string lfd = std::to_string(listener.as_raw_fd());
    const std::string listener_form = "UnixListener { fd: " + lfd + ", local: \"" + at + "\" (pathname) }";
    struct Row {
        std::string got, want;
    };
    const Row rows[] = {
        {debug(pair.first), "UnixStream { fd: " + std::to_string(pair.first.as_raw_fd()) +
                                ", local: (unnamed), peer: (unnamed) }"},
        {debug(listener), listener_form},
        {debug(incoming), "Incoming { listener: " + listener_form + " }"},
        {debug(unbound), "UnixDatagram { fd: " + std::to_string(unbound.as_raw_fd()) + ", local: (unnamed) }"},
        {debug(cred), "UCred { uid: " + std::to_string(::getuid()) + ", gid: " + std::to_string(::getgid()) +
                          ", pid: Some(" + std::to_string(::getpid()) + ") }"},
        {debug(listener.local_addr().unwrap()), "\"" + at + "\" (pathname)"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

}  // namespace
}  // namespace quon::sys::unix::ext::net
