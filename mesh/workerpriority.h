#pragma once

// Compute threads (slicing, supports, repair, loading, writing print files)
// run one nice step below the process's main thread. The window's thread,
// and the software rasteriser's threads it starts, then win a core from a
// worker when they wake, so a frame and the close button answer while every
// core slices. More steps buy the window little and cost the job dearly
// beside other programs: a thread is weighed against every runnable thread
// of the user's, and beside one busy program per core a worker N steps down
// gets 1 / (1 + 1.25^N) of a core (level: half, one step: 0.44, ten: 0.1).

namespace vcg {

// How far below the process's main thread a compute thread runs (nice steps).
constexpr int kWorkerNiceSteps = 1;

// Moves the calling thread to the main thread's nice value plus
// kWorkerNiceSteps (at most 19); never raises a thread that already runs
// lower, so calling it again, or from a thread that inherited it, changes
// nothing. Threads the caller starts afterwards inherit the level. False when
// the system refused.
bool LowerThisThreadPriority();

// The calling thread's nice value (higher runs later).
int ThisThreadNice();

} // namespace vcg
