// The program's view of its surroundings in one include: environment
// variables, lists of search paths, the working, home and temporary
// directories, the running executable's path and the command-line arguments.
#pragma once

#include "hosted/env/args.hpp"
#include "hosted/env/dirs.hpp"
#include "hosted/env/paths.hpp"
#include "hosted/env/var_error.hpp"
#include "hosted/env/vars.hpp"
