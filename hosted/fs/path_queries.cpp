// The file-system queries of `Path`, which live with the fs module so that
// the path model itself never touches the file system.
#include "hosted/fs/metadata.hpp"
#include "hosted/fs/ops.hpp"
#include "hosted/path/path.hpp"

namespace quon::path {

io::Result<fs::Metadata> Path::metadata() const { return fs::metadata(*this); }

io::Result<fs::Metadata> Path::symlink_metadata() const { return fs::symlink_metadata(*this); }

io::Result<PathBuf> Path::canonicalize() const { return fs::canonicalize(*this); }

io::Result<PathBuf> Path::read_link() const { return fs::read_link(*this); }

bool Path::exists() const { return fs::metadata(*this).is_ok(); }

bool Path::is_file() const {
    io::Result<fs::Metadata> m = fs::metadata(*this);
    return m.is_ok() && m.value().is_file();
}

bool Path::is_dir() const {
    io::Result<fs::Metadata> m = fs::metadata(*this);
    return m.is_ok() && m.value().is_dir();
}

}  // namespace quon::path
