// The one compiled instance of the environment-change map.
#include "hosted/process/env_map.hpp"

template class quon::collections::BTreeMap<quon::ffi::OsString, quon::process::OptionalOsString,
                                           quon::process::EnvKeyOrder>;
