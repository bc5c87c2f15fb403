// The base of every state of an owner's life. A state advances by update(), hands its
// successor out through *next (created with new; the caller owns it from then on) and
// asks to be run again at once by returning 1.
#pragma once

template <class Owner>
class State {
public:
    virtual ~State() {}

    // next points at a slot the caller has cleared; a state that is done stores its
    // successor there. The result says whether the driver goes on this frame:
    //   1  run the (possibly new) current state again at once;
    //   0  this frame's turn is over, nothing more to do yet (waiting: idle, blinking);
    //   2  this frame's turn is over, the state is in the middle of its work (fading).
    // The driver treats 0 and 2 alike; only 1 runs it again.
    virtual int update(Owner* owner, State<Owner>** next) = 0;

    // Draws the state's own part of the frame; most states have none.
    virtual void draw(Owner* owner) { (void)owner; }
};
