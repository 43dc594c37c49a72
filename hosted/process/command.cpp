/*
 * Starts a child through the inner command and wraps the resulting process and pipes in a Child,
 * which is handed back, waited on, or drained for its output. A failed start returns its error
 * before any Child exists. Replacing the current process skips Child altogether and yields only an
 * error. The rest lists recorded environment changes and formats arguments and changes for Debug.
 */
#include "hosted/process/command.hpp"

#include "base/fmt/builders.hpp"

namespace quon::process {

using Kind = sys::unix::process::Stdio::Kind;
using sys::unix::process::Spawned;

io::Result<Child> Command::spawn() {
    io::Result<Spawned> s = inner_.spawn(Kind::Inherit, true);
    if (s.is_err()) return Err(static_cast<io::Error&&>(s.error()));
    // Each cast exposes only the member it names to a move, so taking process leaves pipes intact
    // for the other argument.
    return Ok(Child(static_cast<Spawned&&>(s.value()).process, static_cast<Spawned&&>(s.value()).pipes));
}

io::Result<Output> Command::output() {
    io::Result<Spawned> s = inner_.spawn(Kind::MakePipe, false);
    if (s.is_err()) return Err(static_cast<io::Error&&>(s.error()));
    Child child(static_cast<Spawned&&>(s.value()).process, static_cast<Spawned&&>(s.value()).pipes);
    return static_cast<Child&&>(child).wait_with_output();
}

io::Result<ExitStatus> Command::status() {
    io::Result<Spawned> s = inner_.spawn(Kind::Inherit, true);
    if (s.is_err()) return Err(static_cast<io::Error&&>(s.error()));
    Child child(static_cast<Spawned&&>(s.value()).process, static_cast<Spawned&&>(s.value()).pipes);
    return child.wait();
}

io::Error Command::exec() { return inner_.exec(Kind::Inherit); }

Vec<CommandEnvEntry> CommandEnvs::collect() const {
    Vec<CommandEnvEntry> all;
    for (auto pair : *iter) {
        Option<ffi::OsStr> value = None;
        // The entry borrows the map's text, so it must not outlive the command or a change to its
        // environment; a removed variable keeps None.
        if (pair.value.is_some()) value = Some(pair.value.value().as_os_str());
        all.push(CommandEnvEntry{pair.key.as_os_str(), value});
    }
    return all;
}

}  // namespace quon::process

namespace quon::fmt {

namespace {
// The argument list inside `CommandArgs`' Debug form.
struct ArgList {
    const process::CommandArgs* args;
};
}  // namespace

template <>
struct Impl<ArgList, Debug> {
    static Result fmt(const ArgList& l, Formatter& f) {
        DebugList list = f.debug_list();
        for (usize i = 0; i < l.args->len(); ++i) {
            const ffi::OsStr item = (*l.args)[i];
            list.entry(item);
        }
        return list.finish();
    }
};

Result Impl<process::CommandArgs, Debug>::fmt(const process::CommandArgs& a, Formatter& f) {
    const ArgList list{&a};
    return f.debug_struct("CommandArgs").field("inner", list).finish();
}

Result Impl<process::CommandEnvs, Debug>::fmt(const process::CommandEnvs& e, Formatter& f) {
    return f.debug_struct("CommandEnvs").field("iter", *e.iter).finish();
}

}  // namespace quon::fmt
