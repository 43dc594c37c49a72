// The file system in one include: files and their open options, metadata,
// permissions and file types, directory creation, listing and removal, the
// whole-path operations with copying, and the file-system queries of `Path`.
#pragma once

#include "hosted/fs/as_path.hpp"
#include "hosted/fs/dir_builder.hpp"
#include "hosted/fs/file.hpp"
#include "hosted/fs/metadata.hpp"
#include "hosted/fs/open_options.hpp"
#include "hosted/fs/ops.hpp"
#include "hosted/fs/permissions.hpp"
#include "hosted/fs/copy.hpp"
#include "hosted/fs/read_dir.hpp"
#include "hosted/fs/remove_dir_all.hpp"
