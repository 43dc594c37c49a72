// The Unicode data of the library: version, property lookups, case mapping.
#pragma once

#include "base/unicode/conversions.hpp"
#include "base/unicode/properties.hpp"
#include "base/unicode/version.hpp"
