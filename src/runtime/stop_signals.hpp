// SIGTERM and SIGINT end a run: they set a flag that the session's stop check reads.
#pragma once

namespace lp {

// Installs the handlers. With onlyIfDefault, a handler someone else installed (SDL turns
// these signals into a quit event) is left in place. True when the flag is what will
// report them (the loops then wake now and then to look at it).
bool installStopHandlers(bool onlyIfDefault);
// A stop signal came since the handlers were installed.
bool stopSignalled();

}  // namespace lp
