#include "FrameworkLib/collections/Undoer.h"

void Undoer::push()
{
    Snapshot before;
    Snapshot after;
    for (Undoable* u : qAsConst(undoables_)) {
        before.insert(u->undoableId(), u->capturedFragment());
        // A fragment shared with the stack must never change under it.
        if (u->currentFragment().use_count() > 1)
            u->currentFragment() = u->currentFragment()->clone();
        after.insert(u->undoableId(), u->currentFragment());
        u->capturedFragment() = u->currentFragment();
        u->afterCapture();
    }
    undo_.append({before, after});
    redo_.clear();
}

void Undoer::undo()
{
    if (undo_.isEmpty())
        return;
    const auto step = undo_.takeLast();
    redo_.append(step);
    apply(step.first);
}

void Undoer::redo()
{
    if (redo_.isEmpty())
        return;
    const auto step = redo_.takeLast();
    undo_.append(step);
    apply(step.second);
}

void Undoer::apply(const Snapshot& snapshot)
{
    for (Undoable* u : qAsConst(undoables_)) {
        const UndoStateFragment fragment = snapshot.value(u->undoableId());
        if (!fragment)
            continue;
        u->capturedFragment() = fragment;
        u->currentFragment() = fragment;
        u->restore();
    }
}
