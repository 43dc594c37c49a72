// The C++ interoperability headers in one include: standard strings and
// string views in formatting, the std::string sink, and the C stream sink.
#pragma once

#include "base/core/requirements.hpp"

#include "interop/c_file.hpp"
#include "interop/std_string.hpp"
