#pragma once

namespace tqc {

// Has the C library read the machine's time zone once, unless TZ names one already. Otherwise it
// looks at /etc/localtime again at every conversion to or from local time, a file-system call each
// time: a scan over 2,000 samples spent five sixths of its time there. A change of the machine's
// zone then takes a restart. Call at the start of main, before any thread starts.
void readLocalTimeZoneOnce();

} // namespace tqc
