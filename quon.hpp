// The library's public headers in one include.
#pragma once

#include "base/array/try_from_slice.hpp"
#include "base/chars/convert.hpp"
#include "base/fmt/fmt.hpp"
#include "base/num/error.hpp"
#include "base/num/fp_category.hpp"
#include "base/num/from_str_radix.hpp"
#include "base/num/nonzero.hpp"
#include "base/num/try_from.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"
#include "base/result/result.hpp"
#include "hosted/sys_common/util.hpp"
