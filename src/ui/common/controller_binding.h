#pragma once

#include "state/notes_controller.h"

#include <QPointer>

namespace tavrix {

// Points `current` at `next` and follows the new controller's `changed` with `onChanged` on `receiver`.
// False when it already pointed there.
template<typename Receiver, typename Slot>
bool followController(QPointer<NotesController> &current, NotesController *next, Receiver *receiver, Slot onChanged)
{
    if (current == next)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = next;
    if (current)
        QObject::connect(current, &NotesController::changed, receiver, onChanged);
    return true;
}

} // namespace tavrix
