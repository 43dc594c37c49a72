#include "hosted/net/ip.hpp"

#include "base/fmt/formatter.hpp"
#include "hosted/net/render.hpp"

namespace quon::fmt {

// `pad` writes the text straight to the sink when neither width nor
// precision is set.
Result Impl<net::Ipv4Addr, Display>::fmt(const net::Ipv4Addr& a, Formatter& f) {
    char buf[net::render::IPV4_MAX];
    const usize n = net::render::ipv4(a, buf);
    return f.pad(str::from_utf8_unchecked(buf, n));
}

Result Impl<net::Ipv6Addr, Display>::fmt(const net::Ipv6Addr& a, Formatter& f) {
    char buf[net::render::IPV6_MAX];
    const usize n = net::render::ipv6(a, buf);
    return f.pad(str::from_utf8_unchecked(buf, n));
}

Result Impl<net::Ipv6MulticastScope, Debug>::fmt(const net::Ipv6MulticastScope& s, Formatter& f) {
    switch (s) {
        case net::Ipv6MulticastScope::InterfaceLocal: return f.write_str("InterfaceLocal");
        case net::Ipv6MulticastScope::LinkLocal: return f.write_str("LinkLocal");
        case net::Ipv6MulticastScope::RealmLocal: return f.write_str("RealmLocal");
        case net::Ipv6MulticastScope::AdminLocal: return f.write_str("AdminLocal");
        case net::Ipv6MulticastScope::SiteLocal: return f.write_str("SiteLocal");
        case net::Ipv6MulticastScope::OrganizationLocal: return f.write_str("OrganizationLocal");
        case net::Ipv6MulticastScope::Global: return f.write_str("Global");
    }
    return f.write_str("");  // not a scope: only a forged value gets here
}

}  // namespace quon::fmt
