// Everything a formatting function or a caller of the engine needs.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/c_text.hpp"
#include "base/fmt/debug_fields.hpp"
#include "base/fmt/fixed_writer.hpp"
#include "base/fmt/float.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/formatted.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/template.hpp"
#include "base/fmt/with_newline.hpp"
#include "base/fmt/write.hpp"
#include "base/fmt/write_to.hpp"
#include "base/option/option_debug.hpp"
#include "base/result/result_debug.hpp"
// Debug of char32_t and str (quoted, escaped).
#include "base/chars/escape.hpp"
#include "base/str/escape.hpp"
