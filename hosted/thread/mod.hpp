// The thread module: handles and ids, spawning and joining, parking and
// sleeping, and thread-local variables.
#pragma once

#include "hosted/thread/builder.hpp"
#include "hosted/thread/join_handle.hpp"
#include "hosted/thread/local.hpp"
#include "hosted/thread/thread.hpp"
