// Started by the environment tests with an argument vector and an
// environment of their choosing; reports what the library sees, one fact per
// line, every byte string in lower-case hexadecimal (empty: nothing after the
// '='). The first argument picks what to do:
//
//   report  len=<n>, then front=/back= <hex> len=<left> taking the arguments
//           from alternate ends; var <name>=<value> for each entry of the
//           environment snapshot; text <name> ok=<hex> / NotPresent /
//           NotUnicode=<hex> for HOME, TMPDIR and BAD; home=<hex> or
//           home none, with pw_lookups=<password-database calls>;
//           temp=<hex>
//   args    each argument as text, one per line, flushed, until one is not
//           UTF-8 (which panics)
//   vars    each variable's name as text, likewise
//   exe     exe=<hex> of the executable's path
#include <cstdio>
#include <cstring>

#include "hosted/env/mod.hpp"
#include "hosted/sys/unix/fault_control.hpp"

namespace {

using namespace quon;

void put_hex(Slice<const u8> bytes) {
    for (usize i = 0; i < bytes.len(); ++i) std::printf("%02x", bytes.data()[i]);
}

void report() {
    env::ArgsOs args = env::args_os();
    std::printf("len=%zu\n", args.len());
    for (bool front = true; args.len() > 0; front = !front) {
        ffi::OsString arg = front ? args.next().unwrap() : args.next_back().unwrap();
        std::printf("%s=", front ? "front" : "back");
        put_hex(arg.as_bytes());
        std::printf(" len=%zu\n", args.len());
    }
    for (auto& entry : env::vars_os()) {
        std::printf("var ");
        put_hex(entry.name.as_bytes());
        std::printf("=");
        put_hex(entry.value.as_bytes());
        std::printf("\n");
    }
    for (str name : {str("HOME"), str("TMPDIR"), str("BAD")}) {
        Result<String, env::VarError> text = env::var(name);
        std::printf("text %.*s ", static_cast<int>(name.len()), name.data());
        if (text.is_ok()) {
            std::printf("ok=");
            put_hex(text.value().as_bytes());
        } else if (text.error().kind() == env::VarError::Kind::NotPresent) {
            std::printf("NotPresent");
        } else {
            std::printf("NotUnicode=");
            put_hex(text.error().value().as_bytes());
        }
        std::printf("\n");
    }
    namespace fault = sys::unix::fault;
    fault::record();
    Option<path::PathBuf> home = env::home_dir();
    const usize lookups = fault::count_of(fault::Call::Getpwuid_r);
    fault::reset();
    if (home.is_some()) {
        std::printf("home=");
        put_hex(home.value().as_os_str().as_bytes());
        std::printf("\n");
    } else {
        std::printf("home none\n");
    }
    std::printf("pw_lookups=%zu\ntemp=", lookups);
    put_hex(env::temp_dir().as_os_str().as_bytes());
    std::printf("\n");
}

void texts(bool of_args) {
    if (of_args) {
        for (String& arg : env::args()) {
            std::printf("%.*s\n", static_cast<int>(arg.len()), arg.as_str().data());
            std::fflush(stdout);
        }
    } else {
        for (env::Var& var : env::vars()) {
            std::printf("%.*s\n", static_cast<int>(var.name.len()), var.name.as_str().data());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "report") == 0) {
        report();
    } else if (std::strcmp(mode, "args") == 0 || std::strcmp(mode, "vars") == 0) {
        texts(mode[0] == 'a');
    } else if (std::strcmp(mode, "exe") == 0) {
        io::Result<path::PathBuf> exe = env::current_exe();
        if (exe.is_err()) return 3;
        std::printf("exe=");
        put_hex(exe.value().as_os_str().as_bytes());
        std::printf("\n");
    } else {
        return 2;
    }
    return 0;
}
