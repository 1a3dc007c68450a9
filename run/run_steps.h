// The steps of the run between the window system's set-up and the exit, one routine each, so
// that the program and the dialog's model-level tests take the very same steps in the same
// order: the dialog's state from the parent's settings, the dialog class and its template,
// the one modal dialog, the delivery of the requests and the state's destruction.
#pragma once

#include "dialog/dialog_state.h"
#include "link/parent_channel.h"
#include "platform/pm/pm.h"

// A new state for the dialog on `channel` and `hab`, with the settings the parent sends
// (a parent that does not answer ends in a fatal stop inside the channel).
DialogState* createRunState(ParentChannel& channel, HAB hab);

// Registers the hatch dialog's class and adds `dialog` to the module's templates; false when
// the class cannot be registered.
bool registerHatchDialog(HAB hab, const DLGTEMPLATE& dialog);

// Runs the hatch dialog on `state` until it is dismissed; WinDlgBox's result (DID_ERROR when
// the dialog cannot be made).
ULONG runHatchDialog(DialogState& state);

// Hands every request of the chain to the parent, in chain order; meanwhile a first interrupt
// is only noted and told on the key line (pm::setDelivering).
void deliverRequests(ParentChannel& channel, const DialogState& state);

// Frees what the state owns, in this order: the settings, every node from head along next,
// then the record itself.
void destroyRunState(DialogState* state);
