/*
 * Turns a command description into what a child start needs: C strings with null-terminated
 * pointer arrays, an environment block and one descriptor choice per stream. The builder methods
 * convert each text on arrival and only note a 0 byte in `saw_nul_`, so the caller that starts the
 * child has to test that flag, and only after `capture_env`, which can set it too. `setup_io` then
 * pairs the child's descriptors with the pipe ends the parent keeps.
 */
#include "hosted/sys/unix/process/process_common.hpp"

#include <fcntl.h>

#include "hosted/sys/unix/calls/fs.hpp"
#include "hosted/sys/unix/cvt.hpp"

namespace quon::sys::unix::process {

// `ptrs_` has one slot more than `items_` for the closing null, which is there from the start, so
// even an empty array can be passed on.
CStringArray::CStringArray(usize capacity) {
    items_.reserve(capacity);
    ptrs_.reserve(capacity + 1);
    ptrs_.push(nullptr);
}

void CStringArray::push(ffi::CString&& item) {
    // Overwrites the old null and appends a new one. The pointer is taken before `item` moves into
    // `items_`, so this relies on a move leaving the string's bytes where they are.
    ptrs_[ptrs_.len() - 1] = item.as_ptr();
    ptrs_.push(nullptr);
    items_.push(static_cast<ffi::CString&&>(item));
}

ffi::CString Command::os2c(ffi::OsStr s) {
    Result<ffi::CString, ffi::NulError> made = ffi::CString::new_(s.as_bytes());
    if (made.is_ok()) return static_cast<ffi::CString&&>(made.value());
    // The flag is never cleared here, so one bad text marks the command for good. The placeholder
    // holds no 0 byte, so its `unwrap` succeeds.
    saw_nul_ = true;
    return ffi::CString::new_(str("<string-with-nul>")).unwrap();
}

Command::Command(ffi::OsStr program) : program_(), saw_nul_(false) {
    program_ = os2c(program);
    // The program is also the default argument 0. For "ls", `argv_` becomes {"ls", null}, and a
    // later `arg("-l")` makes it {"ls", "-l", null}.
    args_.push(ffi::CString(program_));
    argv_.push(args_[0].as_ptr());
    argv_.push(nullptr);
}

void Command::arg(ffi::OsStr arg) {
    ffi::CString c = os2c(arg);
    argv_[argv_.len() - 1] = c.as_ptr();
    argv_.push(nullptr);
    args_.push(static_cast<ffi::CString&&>(c));
}

// Replaces only what the child sees as its own name; `program_` still decides which file is run.
void Command::arg0(ffi::OsStr arg) {
    ffi::CString c = os2c(arg);
    argv_[0] = c.as_ptr();
    args_[0] = static_cast<ffi::CString&&>(c);
}

void Command::cwd(ffi::OsStr dir) { cwd_ = Some(os2c(dir)); }

// None means the environment is unchanged and the child takes the current one. Otherwise each pair
// becomes one "key=value" string.
Option<CStringArray> Command::capture_env() {
    Option<::quon::process::EnvMap> captured = env_.capture_if_changed();
    if (captured.is_none()) return None;
    CStringArray result(captured.value().len());
    for (auto pair : captured.value()) {
        const ffi::OsString& value = pair.value.value();
        Vec<u8> entry;
        entry.extend_from_slice(pair.key.as_bytes());
        // Room for '=', the value and the closing 0. Key "A" with value "bc" reserves 4 bytes
        // after the 1 present, 5 in all for "A=bc" and its 0.
        entry.reserve_exact(value.len() + 2);
        entry.push(static_cast<u8>('='));
        entry.extend_from_slice(value.as_bytes());
        Result<ffi::CString, ffi::NulError> c = ffi::CString::new_(static_cast<Vec<u8>&&>(entry));
        if (c.is_ok()) {
            result.push(static_cast<ffi::CString&&>(c.value()));
        } else {
            // The entry is left out, but the flag makes the spawn or exec fail before the
            // shortened list is used.
            saw_nul_ = true;
        }
    }
    return Some(static_cast<CStringArray&&>(result));
}

namespace {

// `readable`: the child reads the stream (stdin).
io::Result<ChildStdio> to_child_stdio(const Option<Stdio>& chosen, Stdio::Kind fallback, bool readable,
                                      Option<AnonPipe>& ours) {
    const Stdio::Kind kind = chosen.is_some() ? chosen.value().kind() : fallback;
    switch (kind) {
    case Stdio::Kind::Inherit:
        return Ok(ChildStdio::inherit());
    case Stdio::Kind::Fd: {
        const FileDesc& fd = chosen.value().owned();
        if (fd.raw() >= 0 && fd.raw() <= 2) {
            // The child's dup2 onto 0-2 could clobber it before its own
            // turn: hand over a copy above them.
            io::Result<FileDesc> copy = fd.duplicate();
            if (copy.is_err()) return Err(static_cast<io::Error&&>(copy.error()));
            return Ok(ChildStdio::owned(static_cast<FileDesc&&>(copy.value())));
        }
        // Only the number is passed on; the command's `Stdio` keeps owning the descriptor, so it
        // must outlive the start of the child.
        return Ok(ChildStdio::explicit_(fd.raw()));
    }
    case Stdio::Kind::MakePipe: {
        io::Result<PipePair> pipe = anon_pipe();
        if (pipe.is_err()) return Err(static_cast<io::Error&&>(pipe.error()));
        PipePair& ends = pipe.value();
        // The child's end is the one matching its direction: for stdin it gets the read end and
        // the parent keeps the write end in `ours`.
        if (readable) {
            ours = Some(static_cast<AnonPipe&&>(ends.write));
            return Ok(ChildStdio::owned(static_cast<AnonPipe&&>(ends.read).into_fd()));
        }
        ours = Some(static_cast<AnonPipe&&>(ends.read));
        return Ok(ChildStdio::owned(static_cast<AnonPipe&&>(ends.write).into_fd()));
    }
    case Stdio::Kind::Null: {
        // Close-on-exec affects only this descriptor; the duplicate that `dup2` puts on 0, 1 or 2
        // does not inherit the flag.
        const int flags = (readable ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
        io::Result<int> fd = cvt_r([&] { return unix::open("/dev/null", flags, 0666); });
        if (fd.is_err()) return Err(static_cast<io::Error&&>(fd.error()));
        return Ok(ChildStdio::owned(FileDesc(fd.value())));
    }
    }
    __builtin_unreachable();
}

}  // namespace

io::Result<ChildPipes> Command::setup_io(StdioPipes& ours, Stdio::Kind default_io, bool needs_stdin) const {
    // An unset stdin follows `default_io` only when the caller asks for it; otherwise the child
    // reads end of file from the null device.
    const Stdio::Kind stdin_fallback = needs_stdin ? default_io : Stdio::Kind::Null;
    io::Result<ChildStdio> in = to_child_stdio(stdin_, stdin_fallback, true, ours.stdin);
    if (in.is_err()) return Err(static_cast<io::Error&&>(in.error()));
    io::Result<ChildStdio> out = to_child_stdio(stdout_, default_io, false, ours.stdout);
    if (out.is_err()) return Err(static_cast<io::Error&&>(out.error()));
    io::Result<ChildStdio> err = to_child_stdio(stderr_, default_io, false, ours.stderr);
    if (err.is_err()) return Err(static_cast<io::Error&&>(err.error()));
    return Ok(ChildPipes{static_cast<ChildStdio&&>(in.value()), static_cast<ChildStdio&&>(out.value()),
                         static_cast<ChildStdio&&>(err.value())});
}

}  // namespace quon::sys::unix::process

namespace quon::fmt {

Result Impl<sys::unix::process::Command, Debug>::fmt(const sys::unix::process::Command& c, Formatter& f) {
    Slice<const ffi::CString> argv = c.get_argv();
    // The program is shown apart only when `arg0` made it differ: program "ls" with argument 0 "x"
    // prints ["ls"] "x".
    if (!(c.get_program() == argv[0])) {
        if (f.write_fmt(format_args<"[{:?}] ">(c.get_program())).is_err()) return err();
    }
    if (f.write_fmt(format_args<"{:?}">(argv[0])).is_err()) return err();
    for (usize i = 1; i < argv.len(); ++i)
        if (f.write_fmt(format_args<" {:?}">(argv[i])).is_err()) return err();
    return ok();
}

}  // namespace quon::fmt
