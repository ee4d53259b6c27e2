// Work shared out over threads of the studio's own, so that a listing's
// reads of many small files go side by side.
#ifndef FXBANK_STUDIO_SIDE_BY_SIDE_H_
#define FXBANK_STUDIO_SIDE_BY_SIDE_H_

#include <cstddef>
#include <functional>

// Calls work(i) once for each i below count, on the calling thread and on
// up to helpers threads more, each taking the next i that none has taken;
// returns once every call has returned. A thread that the system does not
// make leaves its share to the others. An exception of a call is thrown
// here, once every thread has stopped, and the calls not begun are not made.
void side_by_side(std::size_t count, unsigned helpers,
                  const std::function<void(std::size_t)>& work);

// How many helpers the reads of a listing take on this computer: one
// fewer than its processors, at most three.
unsigned reading_helpers();

#endif  // FXBANK_STUDIO_SIDE_BY_SIDE_H_
