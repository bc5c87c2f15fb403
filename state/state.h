// The base of every state of an owner's life. A state advances by update(), hands its
// successor out through *next (created with new; the caller owns it from then on) and
// asks to be run again at once by returning 1.
#pragma once

template <class Owner>
class State {
public:
    virtual ~State() {}

    // next points at a slot the caller has cleared; a state that is done stores its
    // successor there. Result 1: run the (possibly new) current state again this frame.
    virtual int update(Owner* owner, State<Owner>** next) = 0;

    // Draws the state's own part of the frame; most states have none.
    virtual void draw(Owner* owner) { (void)owner; }
};
