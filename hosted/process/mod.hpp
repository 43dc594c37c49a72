// Child processes, exit statuses, and ending the process.
#pragma once

#include "hosted/process/abort.hpp"
#include "hosted/process/child.hpp"
#include "hosted/process/command.hpp"
#include "hosted/process/exit.hpp"
#include "hosted/process/exit_status.hpp"
