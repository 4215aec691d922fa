// SPDX-License-Identifier: MIT
// A thread of the library's own that keeps one display in step for a
// program that makes no calls (one that shows a status and sleeps): each
// time a check or a slice of the scrub falls due, it takes the display's
// lock and does what a call would have done. A call that did them first
// leaves it nothing to do.
//
// Across fork: the thread is not in the child. Every kept display's lock
// is held while the process forks, so the child never finds one held by a
// thread it does not have; its handles work as before, and the child's
// first call on a kept display starts a keeper of its own (one started at
// the fork itself would drive the bus from a child that is about to exec).
//
// Neither function may be called with the display's lock held.
#pragma once

namespace periph {

class Display;

// Starts or stops the keeper of `display`; the display stops it before it
// goes. False when no thread could be had (the display is then not kept).
bool keepDisplay(Display &display, bool on);
// The keeper of a kept display started again in a forked child, where it
// does not run; nothing otherwise.
void keepDisplayHere(Display &display);

} // namespace periph
