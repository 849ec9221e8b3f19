#pragma once

namespace kelmora {

// Makes the C library read the local time zone once. With TZ unset, glibc
// looks at /etc/localtime again on every local-time conversion, and every
// date read from the database is one; pinning TZ to that same file keeps
// the zone and drops the repeated look-ups. Does nothing when TZ is set.
// Call at the start of main, before any thread is started.
void pinLocalTimeZone();

} // namespace kelmora
