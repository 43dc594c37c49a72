// The buffered readers and writers, in one include.
#pragma once

#include "hosted/io/buffered/bufreader.hpp"
#include "hosted/io/buffered/bufwriter.hpp"
#include "hosted/io/buffered/default_capacity.hpp"
#include "hosted/io/buffered/linewriter.hpp"
#include "hosted/io/buffered/linewritershim.hpp"

