#pragma once

namespace tqc {

// The main window's timer intervals in milliseconds. Tests shorten them; the program uses the
// designed values.
struct TimerIntervals {
    int bootDelayUnit = 1000; // one second of DelayPoll
    int startup = 2000;       // tmrStartup
    int poll = 1000;          // tmrPoll: one countdown step
    int state = 5000;         // tmrState
    int updateStatus = 30000; // tmrUpdateStatus
    int recheckConn = 10000;  // tmrRecheckConn
};

} // namespace tqc
