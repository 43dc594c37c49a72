// Unix-domain sockets: streams, listeners, datagrams, their addresses and
// the peer credentials of a stream.
#pragma once

#include "hosted/sys/unix/ext/net/addr.hpp"
#include "hosted/sys/unix/ext/net/datagram.hpp"
#include "hosted/sys/unix/ext/net/listener.hpp"
#include "hosted/sys/unix/ext/net/stream.hpp"
#include "hosted/sys/unix/ext/ucred.hpp"
