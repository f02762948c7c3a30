/*
 * Keeps one flag that the system's stop events raise and the run polls; nothing here lowers it
 * again.
 */
#include "stop_request.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The type a signal handler may portably write while other code reads it.
volatile std::sig_atomic_t requested = 0;

#ifdef _WIN32
BOOL WINAPI onConsoleStop(DWORD event)
{
    // FALSE passes other events, such as closing the console, to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    requested = 1;
    return TRUE;
}
#else
void onStopSignal(int)
{
    requested = 1;
}
#endif

}  // namespace

void catchStopRequests()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleStop, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool stopWasRequested()
{
    return requested != 0;
}

void requestStop()
{
    requested = 1;
}
