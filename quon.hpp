// The library's public headers in one include.
#pragma once

#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"
#include "base/result/result.hpp"
#include "hosted/sys_common/util.hpp"
