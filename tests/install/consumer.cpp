// A program built out of tree against the installed package, as a user
// builds one: the public includes only, text from a std::string read with
// the library's iterators into a std::vector, numbers parsed, and a report
// written into a std::string and into a C stream. Exit status 0 when every
// text is as expected.
#include <quon/interop/std.hpp>
#include <quon/quon.hpp>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace app {
struct Reading {
    quon::str sensor;
    double value;
};
}  // namespace app

QUON_DEBUG_FIELDS(app::Reading, sensor, value);

namespace {

int check(const std::string& got, const std::string& want, const char* what) {
    if (got == want) return 0;
    std::fprintf(stderr, "%s: got [%s], want [%s]\n", what, got.c_str(), want.c_str());
    return 1;
}

}  // namespace

int main() {
    const std::string input = "alpha=1.5\nbeta=-2e1\r\ngamma=x\n";
    const auto text = quon::str::from_utf8(input);
    if (text.is_err()) return 1;

    auto lines = quon::text::lines(text.value());
    const std::vector<quon::str> rows(lines.begin(), lines.end());

    std::string report;
    quon::StdStringWriter out(report);
    std::vector<app::Reading> readings;
    for (const quon::str row : rows) {
        auto halves = quon::text::splitn(row, 2, U'=');
        const std::vector<quon::str> kv(halves.begin(), halves.end());
        const std::string_view name = kv[0];
        const auto value = quon::num::from_str<double>(kv[1]);
        if (value.is_ok()) {
            readings.push_back(app::Reading{kv[0], value.value()});
            if (quon::writeln<"{:<6}|{:>6}">(out, std::string(name), value.value()).is_err()) return 1;
        } else {
            if (quon::writeln<"{:<6}|{}">(out, name, value.error()).is_err()) return 1;
        }
    }

    int failures = check(report, "alpha |   1.5\nbeta  |   -20\ngamma |invalid float literal\n", "report");
    failures += check(std::string(quon::format<"{:?}">(readings[0])), "Reading { sensor: \"alpha\", value: 1.5 }",
                      "debug");

    std::FILE* file = std::tmpfile();
    if (file == nullptr) return 1;
    quon::CFileWriter to_file(file);
    if (quon::write<"{}|{:?}">(to_file, report.size(), quon::str("\u00e9")).is_err()) return 1;
    std::rewind(file);
    char back[64] = {};
    const std::size_t n = std::fread(back, 1, sizeof back - 1, file);
    std::fclose(file);
    failures += check(std::string(back, n), std::to_string(report.size()) + "|\"\u00e9\"", "file");

    if (quon::writeln<"consumer: {} readings, {} failures">(quon::CFileWriter(stdout), readings.size(), failures)
            .is_err())
        return 1;
    return failures == 0 ? 0 : 2;
}
