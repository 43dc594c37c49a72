/*
 * Builds the Debug text of file types, permissions and metadata with the formatter's tuple and
 * struct builders. The first two wrap the lower layer's value, whose own Debug form gives the
 * inner text. The metadata form nests both as fields.
 */
#include "hosted/fs/metadata.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/result/result_debug.hpp"

namespace quon::fmt {

Result Impl<fs::FileType, Debug>::fmt(const fs::FileType& t, Formatter& f) {
    return f.debug_tuple("FileType").field(t.as_inner()).finish();
}

Result Impl<fs::Permissions, Debug>::fmt(const fs::Permissions& p, Formatter& f) {
    return f.debug_tuple("Permissions").field(p.as_inner()).finish();
}

Result Impl<fs::Metadata, Debug>::fmt(const fs::Metadata& m, Formatter& f) {
    const fs::FileType file_type = m.file_type();
    const bool is_dir = m.is_dir();
    const bool is_file = m.is_file();
    const fs::Permissions permissions = m.permissions();
    // The times are printed as whole results, so a birth time the file system lacks shows as an
    // error inside the text and formatting goes on.
    const io::Result<time::SystemTime> modified = m.modified();
    const io::Result<time::SystemTime> accessed = m.accessed();
    const io::Result<time::SystemTime> created = m.created();
    return f.debug_struct("Metadata")
        .field("file_type", file_type)
        .field("is_dir", is_dir)
        .field("is_file", is_file)
        .field("permissions", permissions)
        .field("modified", modified)
        .field("accessed", accessed)
        .field("created", created)
        .finish();
}

}  // namespace quon::fmt
